/*
 * Maps language codes between the two-letter form clients send, the three-letter form Apertium
 * mode names use, and English names, by linear search over two constant tables, and checks that
 * text is well-formed UTF-8. ApertiumLanguageCode lowercases its input and resolves either code
 * form to the three-letter one, the form ShortLanguageCode and EnglishLanguageName look up. Those
 * two compare case-sensitively and do not lowercase. The functions share no mutable state.
 */
#include "server/LanguageCodes.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// ISO 639-1 to the ISO 639-3 codes the Apertium packages use in their mode
// names, with the English name a language model knows the language by.
struct TLanguage {
  // Matched only by ApertiumLanguageCode, never returned by it.
  const char* Short;
  // The key ShortLanguageCode and EnglishLanguageName match exactly, and the value
  // ApertiumLanguageCode returns for either code.
  const char* Long;
  const char* Name;
};
// Searched linearly from the front with the first match winning, so the table needs no sorting.
constexpr TLanguage Languages[] = {
    {"af", "afr", "Afrikaans"}, {"am", "amh", "Amharic"},     {"an", "arg", "Aragonese"},
    {"ar", "ara", "Arabic"},    {"az", "aze", "Azerbaijani"}, {"be", "bel", "Belarusian"},
    {"bg", "bul", "Bulgarian"}, {"bn", "ben", "Bengali"},     {"br", "bre", "Breton"},
    {"bs", "bos", "Bosnian"},   {"ca", "cat", "Catalan"},     {"cs", "ces", "Czech"},
    {"cy", "cym", "Welsh"},     {"da", "dan", "Danish"},      {"de", "deu", "German"},
    {"el", "ell", "Greek"},     {"en", "eng", "English"},     {"eo", "epo", "Esperanto"},
    {"es", "spa", "Spanish"},   {"et", "est", "Estonian"},    {"eu", "eus", "Basque"},
    {"fa", "fas", "Persian"},   {"fi", "fin", "Finnish"},     {"fr", "fra", "French"},
    {"ga", "gle", "Irish"},     {"gl", "glg", "Galician"},    {"gu", "guj", "Gujarati"},
    {"he", "heb", "Hebrew"},    {"hi", "hin", "Hindi"},       {"hr", "hrv", "Croatian"},
    {"hu", "hun", "Hungarian"}, {"hy", "hye", "Armenian"},    {"id", "ind", "Indonesian"},
    {"is", "isl", "Icelandic"}, {"it", "ita", "Italian"},     {"ja", "jpn", "Japanese"},
    {"ka", "kat", "Georgian"},  {"kk", "kaz", "Kazakh"},      {"km", "khm", "Khmer"},
    {"kn", "kan", "Kannada"},   {"ko", "kor", "Korean"},      {"ky", "kir", "Kyrgyz"},
    {"la", "lat", "Latin"},     {"lo", "lao", "Lao"},         {"lt", "lit", "Lithuanian"},
    {"lv", "lav", "Latvian"},   {"mk", "mkd", "Macedonian"},  {"ml", "mal", "Malayalam"},
    {"mn", "mon", "Mongolian"}, {"mr", "mar", "Marathi"},     {"ms", "msa", "Malay"},
    {"mt", "mlt", "Maltese"},   {"my", "mya", "Burmese"},     {"nb", "nob", "Norwegian Bokmål"},
    {"ne", "nep", "Nepali"},    {"nl", "nld", "Dutch"},       {"nn", "nno", "Norwegian Nynorsk"},
    {"no", "nor", "Norwegian"}, {"oc", "oci", "Occitan"},     {"pa", "pan", "Punjabi"},
    {"pl", "pol", "Polish"},    {"ps", "pus", "Pashto"},      {"pt", "por", "Portuguese"},
    {"ro", "ron", "Romanian"},  {"ru", "rus", "Russian"},     {"si", "sin", "Sinhala"},
    {"sk", "slk", "Slovak"},    {"sl", "slv", "Slovenian"},   {"sq", "sqi", "Albanian"},
    {"sr", "srp", "Serbian"},   {"sv", "swe", "Swedish"},     {"sw", "swa", "Swahili"},
    {"ta", "tam", "Tamil"},     {"te", "tel", "Telugu"},      {"tg", "tgk", "Tajik"},
    {"th", "tha", "Thai"},      {"tl", "tgl", "Tagalog"},     {"tr", "tur", "Turkish"},
    {"tt", "tat", "Tatar"},     {"uk", "ukr", "Ukrainian"},   {"ur", "urd", "Urdu"},
    {"uz", "uzb", "Uzbek"},     {"vi", "vie", "Vietnamese"},  {"yi", "yid", "Yiddish"},
    {"zh", "zho", "Chinese"},
};

// Languages Apertium names without a two-letter code.
constexpr std::pair<const char*, const char*> OtherNames[] = {
    {"ast", "Asturian"},       {"crh", "Crimean Tatar"}, {"fil", "Filipino"}, {"frp", "Franco-Provençal"},
    {"hbs", "Serbo-Croatian"}, {"srd", "Sardinian"},     {"szl", "Silesian"}, {"zlm", "Malay"},
};

// Goes through unsigned char so that a byte above 0x7F reaches std::tolower as a non-negative
// value.
std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

} // namespace

std::string ApertiumLanguageCode(const std::string& Code) {
  // Lowercasing here makes "EN", "en" and "ENG" all give "eng".
  const std::string Key = Lower(Code);
  for (const TLanguage& Language : Languages) {
    if (Key == Language.Short || Key == Language.Long)
      return Language.Long;
  }
  // Languages without a two-letter code (ast, hbs, ...) arrive in their own code.
  if (Key.size() == 3 && std::all_of(Key.begin(), Key.end(), [](unsigned char C) { return std::islower(C); }))
    return Key;
  return {};
}

std::string ShortLanguageCode(const std::string& Code) {
  // Exact, case-sensitive match, so codes listed only in OtherNames, such as "ast", fall through
  // and come back unchanged.
  for (const TLanguage& Language : Languages) {
    if (Code == Language.Long)
      return Language.Short;
  }
  return Code;
}

std::string EnglishLanguageName(const std::string& Code) {
  for (const TLanguage& Language : Languages) {
    if (Code == Language.Long)
      return Language.Name;
  }
  // Checked after the main table, so "msa" and "zlm" both give "Malay", each from a different
  // table.
  for (const auto& [Long, Name] : OtherNames) {
    if (Code == Long)
      return Name;
  }
  return "the language with the ISO 639-3 code " + Code;
}

bool IsValidUtf8(const std::string& Text) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* End = P + Text.size();
  while (P < End) {
    const unsigned char C = *P;
    int Length = 0;
    char32_t Min = 0;
    char32_t Value = 0;
    // ASCII bytes are whole characters and need no further checks.
    if (C < 0x80) {
      ++P;
      continue;
    } else if ((C & 0xE0) == 0xC0) {
      Length = 2, Min = 0x80, Value = C & 0x1F;
    } else if ((C & 0xF0) == 0xE0) {
      Length = 3, Min = 0x800, Value = C & 0x0F;
    } else if ((C & 0xF8) == 0xF0) {
      Length = 4, Min = 0x10000, Value = C & 0x07;
    } else {
      return false;
    }
    // Rejects a sequence that the end of the text cuts off before all its continuation bytes.
    if (End - P < Length)
      return false;
    for (int I = 1; I < Length; ++I) {
      if ((P[I] & 0xC0) != 0x80)
        return false;
      // Each continuation byte adds six payload bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      Value = (Value << 6) | (P[I] & 0x3F);
    }
    // Min rejects overlong forms (C0 80 decodes to 0, below 0x80). The other bounds reject values
    // past U+10FFFF, such as F4 90 80 80 giving 0x110000, and the UTF-16 surrogate range.
    if (Value < Min || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF))
      return false;
    P += Length;
  }
  return true;
}
