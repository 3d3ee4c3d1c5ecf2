#include "server/LlmEngine.h"

#include "server/HttpPost.h"
#include "server/LanguageCodes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

// Reasoning models may think aloud at length before they answer.
constexpr size_t MaxReplyBytes = size_t{4} << 20;
// Only this much of a line is matched against the label patterns below;
// std::regex recurses per character and must not see a whole reply.
constexpr size_t MatchedPrefix = 200;
constexpr const char* Blanks = " \t\r\n";

std::string Dump(const nlohmann::json& Value) {
  return Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Trim(const std::string& Text) {
  const size_t First = Text.find_first_not_of(Blanks);
  if (First == std::string::npos)
    return {};
  return Text.substr(First, Text.find_last_not_of(Blanks) + 1 - First);
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

bool IsBlank(const std::string& Text) { return Text.find_first_not_of(Blanks) == std::string::npos; }

// At most Bytes bytes of Text, cut before a UTF-8 sequence rather than inside one.
std::string Cut(const std::string& Text, size_t Bytes) {
  if (Text.size() <= Bytes)
    return Text;
  size_t End = Bytes;
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80)
    --End;
  return Text.substr(0, End) + "...";
}

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// The reasoning of models that think aloud: <think>...</think> blocks (or
// <thinking>), and the reasoning before a lone </think> of templates that
// open the block themselves. A block that never closes is all reasoning.
// One pass: a hostile reply may hold a great many tags.
std::string WithoutReasoning(const std::string& Text) {
  const std::string Folded = Lower(Text);
  std::string Answer;
  size_t Copied = 0; // Text before this is in Answer or dropped
  bool Inside = false;
  for (size_t At = Folded.find("think"); At != std::string::npos; At = Folded.find("think", At)) {
    const bool Closing = At >= 2 && Folded.compare(At - 2, 2, "</") == 0;
    const bool Opening = !Closing && At >= 1 && Folded[At - 1] == '<';
    size_t End = At + 5;
    if (Folded.compare(End, 3, "ing") == 0)
      End += 3;
    if ((!Closing && !Opening) || End >= Folded.size() || Folded[End] != '>') {
      At += 5;
      continue;
    }
    ++End;
    if (Opening && !Inside) {
      Answer.append(Text, Copied, At - 1 - Copied);
      Inside = true;
    } else if (Closing && Inside) {
      Inside = false;
      Copied = End;
    } else if (Closing) {
      Answer.clear();
      Copied = End;
    }
    At = End;
  }
  if (!Inside)
    Answer.append(Text, Copied);
  return Answer;
}

// The inside of a reply wrapped in a code fence; what follows the fence is
// commentary.
std::string WithoutFence(const std::string& Text) {
  if (!Text.starts_with("```"))
    return Text;
  const size_t BodyStart = Text.find('\n');
  if (BodyStart == std::string::npos)
    return Text;
  const size_t Close = Text.find("```", BodyStart + 1);
  return Trim(Text.substr(BodyStart + 1, Close == std::string::npos ? std::string::npos : Close - BodyStart - 1));
}

// "Translation:", "Here is the Korean translation:", "Korean:", "번역:" before
// the translation, on its own line or in front of it.
std::string WithoutLabel(const std::string& Text, const TLanguagePair& Pair) {
  static const std::regex Label(
      R"(^[ \t*_#>]*(?:(?:sure|certainly|of course|okay|ok)\b[,.!]*[ \t]*)?(?:here(?:'s| is| are)[ \t]+)?([^:\n]{0,60}?)[ \t*_]*:[ \t*_]*)",
      std::regex::icase);
  static const std::regex Announcement(
      R"(^[ \t]*(?:(?:sure|certainly|of course|okay|ok)\b[,.!]*[ \t]*)?here(?:'s| is| are)\b.*\btranslat)",
      std::regex::icase);
  const std::string Line = FirstLine(Text);
  const std::string Head = Line.substr(0, MatchedPrefix);
  std::smatch Match;
  if (std::regex_search(Head, Match, Label, std::regex_constants::match_continuous)) {
    const std::string Name = Lower(Match[1].str());
    const std::string Target = Lower(EnglishLanguageName(Pair.Target));
    // "번역" (translation) and "한국어" (Korean) label Korean replies.
    const bool Labels = Name.find("translat") != std::string::npos ||
                        Name.find("\xeb\xb2\x88\xec\x97\xad") != std::string::npos ||
                        Name == "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4" || Name == Target || Name == "in " + Target ||
                        Name == Target + " text" || Name == Target + " version" || Name == "output" || Name == "result";
    if (Labels)
      return Trim(Text.substr(static_cast<size_t>(Match.length(0))));
  }
  // "Here is the translation of the text into Korean." on a line of its own.
  if (Line.size() < Text.size() && std::regex_search(Head, Announcement))
    return Trim(Text.substr(Line.size()));
  return Text;
}

// Whether Line opens a note or an explanation about the translation.
bool OpensNote(const std::string& Line, bool AfterBlankLine) {
  // Labelled or bracketed: "Note:", "(Note: ...", "*Explanation*:", "참고:", "설명:".
  static const std::regex Labelled(
      R"(^[ \t]*[*_(\[]*[ \t]*(?:notes?|n\.b\.|explanations?|translator'?s? notes?|translation notes?|literal(?:ly| translation)?|\xec\xb0\xb8\xea\xb3\xa0|\xec\x84\xa4\xeb\xaa\x85|\xec\xa3\xbc(?:\xec\x84\x9d)?)[ \t*_]*[:\-\x29])",
      std::regex::icase);
  // A paragraph of its own about the translation.
  static const std::regex Remark(
      R"(^[ \t*_(]*(?:this translation|the translation|in this translation|i (?:have |'ve )?(?:translated|kept|used|assumed|rendered)|please note|note that|literally|alternatively)\b)",
      std::regex::icase);
  const std::string Head = Line.substr(0, MatchedPrefix);
  return std::regex_search(Head, Labelled) || (AfterBlankLine && std::regex_search(Head, Remark));
}

bool HasNoteLine(const std::string& Text) {
  size_t Start = 0;
  while (Start <= Text.size()) {
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    if (OpensNote(Text.substr(Start, End - Start), true))
      return true;
    Start = End + 1;
  }
  return false;
}

// Cuts the reply at the first note after the translation's first line and,
// with Asides, a bracketed remark at its end. Notes follow the translation,
// which has about as many lines as its source: only the first Lines lines
// are looked at.
std::string WithoutNotes(const std::string& Text, bool Asides, size_t Lines) {
  size_t Start = Text.find('\n');
  bool AfterBlank = false;
  for (size_t Number = 1; Start != std::string::npos && Number < Lines; ++Number) {
    ++Start;
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    const std::string Line = Text.substr(Start, End - Start);
    if (IsBlank(Line)) {
      AfterBlank = true;
    } else {
      if (OpensNote(Line, AfterBlank))
        return Trim(Text.substr(0, Start));
      AfterBlank = false;
    }
    Start = End < Text.size() ? End : std::string::npos;
  }
  if (!Asides)
    return Text;
  // "(literally: ...)" after the translation on its last line.
  static const std::regex Aside(R"([ \t]*\((?:note|lit\.|literally|i\.e\.|or)\b[^()\n]*\)[ \t]*$)", std::regex::icase);
  const size_t Tail = Text.size() > MatchedPrefix ? Text.size() - MatchedPrefix : 0;
  const std::string End = Text.substr(Tail);
  std::smatch Match;
  if (std::regex_search(End, Match, Aside) && Tail + static_cast<size_t>(Match.position(0)) > 0)
    return Trim(Text.substr(0, Tail + static_cast<size_t>(Match.position(0))));
  return Text;
}

// The length in bytes of the UTF-8 character Text starts with at At.
size_t CharLength(const std::string& Text, size_t At) {
  const auto C = static_cast<unsigned char>(Text[At]);
  return C < 0x80 ? 1 : (C & 0xE0) == 0xC0 ? 2 : (C & 0xF0) == 0xE0 ? 3 : 4;
}

// The quotes the whole translation may come wrapped in.
std::string WithoutQuotes(const std::string& Text, const std::string& Source) {
  static const std::pair<const char*, const char*> Quotes[] = {
      {"\"", "\""},         {"'", "'"},           {"`", "`"},           {"\u201c", "\u201d"}, {"\u2018", "\u2019"},
      {"\u201e", "\u201c"}, {"\u00ab", "\u00bb"}, {"\u300c", "\u300d"}, {"\u300e", "\u300f"}};
  const std::string SourceText = Trim(Source);
  for (const auto& [Open, Close] : Quotes) {
    const std::string O = Open, C = Close;
    if (Text.size() < O.size() + C.size() + 1 || !Text.starts_with(O) || !Text.ends_with(C))
      continue;
    // A quoted source keeps its quotes in the translation.
    if (!SourceText.empty() && SourceText.substr(0, CharLength(SourceText, 0)) == Text.substr(0, CharLength(Text, 0)))
      return Text;
    const std::string Inner = Text.substr(O.size(), Text.size() - O.size() - C.size());
    // "a" and "b": two quotations, not one wrapped in quotes.
    if (O == C && Inner.find(O) != std::string::npos)
      return Text;
    return Trim(Inner);
  }
  return Text;
}

// The translation with the source's white space at its edges, as the
// other engines give it.
std::string WithSourceEdges(const std::string& Source, const std::string& Translation) {
  const size_t SourceFirst = Source.find_first_not_of(Blanks);
  if (SourceFirst == std::string::npos || Translation.empty())
    return Translation;
  return Source.substr(0, SourceFirst) + Translation + Source.substr(Source.find_last_not_of(Blanks) + 1);
}

// The reason in an error reply: {"error": {"message": ...}}, {"error": ...},
// {"message": ...} or {"detail": ...}.
std::string ErrorReason(const nlohmann::json& Body) {
  if (!Body.is_object())
    return {};
  for (const char* Member : {"error", "message", "detail"}) {
    const auto It = Body.find(Member);
    if (It == Body.end())
      continue;
    if (It->is_string())
      return It->get<std::string>();
    if (It->is_object() && It->contains("message") && (*It)["message"].is_string())
      return (*It)["message"].get<std::string>();
  }
  return {};
}

// The text of a choice's message: a string, or an array of text parts.
std::optional<std::string> MessageText(const nlohmann::json& Message) {
  if (!Message.is_object() || !Message.contains("content"))
    return std::nullopt;
  const auto& Content = Message["content"];
  if (Content.is_string())
    return Content.get<std::string>();
  if (!Content.is_array())
    return std::nullopt;
  std::string Text;
  for (const auto& Part : Content) {
    if (Part.is_object() && Part.contains("text") && Part["text"].is_string())
      Text += Part["text"].get<std::string>();
  }
  return Text;
}

} // namespace

std::string LlmTranslationMessages(const TLanguagePair& Pair, const std::string& Text) {
  const std::string From = EnglishLanguageName(Pair.Source);
  const std::string To = EnglishLanguageName(Pair.Target);
  const std::string Instructions =
      "You are a translation engine. Translate the text the user sends from " + From + " to " + To +
      ". Reply with the " + To +
      " translation alone: no quotes around it, no notes, no explanations, no alternatives, no "
      "transliteration. Keep line breaks, numbers, names, URLs and symbols as they are. Text without " +
      From + " words, such as a name or a number, comes back unchanged.";
  return Dump(
      nlohmann::json::array({{{"role", "system"}, {"content", Instructions}}, {{"role", "user"}, {"content", Text}}}));
}

std::string CleanLlmReply(const std::string& Reply, const std::string& Source, const TLanguagePair& Pair) {
  std::string Text = Trim(WithoutReasoning(Reply));
  // A label or a fence the source itself has is part of the translation.
  static const std::regex SourceLabel(R"(^[ \t]*[^:\n]{1,60}:)");
  const bool SourceHasLabel = std::regex_search(FirstLine(Source).substr(0, MatchedPrefix), SourceLabel);
  const bool SourceHasFence = Source.find("```") != std::string::npos;
  for (int Pass = 0; Pass < 3; ++Pass) {
    std::string Before = Text;
    if (!SourceHasLabel)
      Text = WithoutLabel(Text, Pair);
    if (!SourceHasFence)
      Text = WithoutFence(Text);
    if (Text == Before)
      break;
  }
  // Notes the source has are the translation's own; so are bracketed asides
  // when the source has brackets.
  if (!HasNoteLine(Source))
    Text = WithoutNotes(Text, Source.find('(') == std::string::npos,
                        2 * static_cast<size_t>(std::count(Source.begin(), Source.end(), '\n')) + 20);
  Text = Trim(WithoutQuotes(Trim(Text), Source));
  return Text;
}

TLlmEngine::TLlmEngine(TLlmOptions Options) : FOptions(std::move(Options)) {
  std::string Url = FOptions.Url;
  while (!Url.empty() && Url.back() == '/')
    Url.pop_back();
  const auto Parts = SplitHttpUrl(Url);
  if (Parts && Parts->Path.empty())
    Url += "/v1/chat/completions";
  else if (Parts && Parts->Path.ends_with("/v1"))
    Url += "/chat/completions";
  FEndpoint = Url;
}

TTranslateResult TLlmEngine::Translate(const TLanguagePair& Pair, const std::string& Text) {
  // Nothing to translate; a model would answer it with a question.
  if (IsBlank(Text))
    return TTranslateResult::Success(Text);
  // A gateway may carry its key in the query, which messages leave out.
  const std::string Shown = FEndpoint.substr(0, FEndpoint.find('?'));
  const std::string Where = "the language model at " + Shown;
  if (!SplitHttpUrl(FEndpoint))
    return TTranslateResult::Failure(502, "the --llm URL " + Shown + " is not an http:// or https:// URL");

  const std::string Body = "{\"model\":" + Dump(FOptions.Model) +
                           ",\"messages\":" + LlmTranslationMessages(Pair, Text) +
                           ",\"temperature\":0,\"stream\":false}";
  std::vector<std::pair<std::string, std::string>> Headers;
  if (!FOptions.Key.empty())
    Headers.emplace_back("Authorization", "Bearer " + FOptions.Key);
  const THttpPostResult Reply = FConnections.PostJson(FEndpoint, Body, Headers, FOptions.Deadline, MaxReplyBytes);

  using EOutcome = THttpPostResult::EOutcome;
  switch (Reply.Outcome) {
  case EOutcome::Answered: break;
  case EOutcome::Unreachable: return TTranslateResult::Failure(502, Where + " is unreachable (" + Reply.Error + ")");
  case EOutcome::TimedOut:
    return TTranslateResult::Failure(504, Where + " did not answer within " +
                                              std::to_string(FOptions.Deadline.count()) + " ms");
  case EOutcome::TooLarge:
    return TTranslateResult::Failure(502, Where + " sent a reply larger than " + std::to_string(MaxReplyBytes >> 20) +
                                              " MiB");
  case EOutcome::BadUrl: return TTranslateResult::Failure(502, "the --llm URL cannot be used: " + Reply.Error);
  }

  const auto Json = nlohmann::json::parse(Reply.Body, nullptr, false);
  if (Reply.Status != 200) {
    // Busy or rate-limited: the client may try again later.
    const int Status = Reply.Status == 429 || Reply.Status == 503 ? 503 : 502;
    const std::string Reason = ErrorReason(Json);
    return TTranslateResult::Failure(Status, Where + " answered status " + std::to_string(Reply.Status) +
                                                 (Reason.empty() ? std::string() : ": " + Cut(Reason, 300)));
  }
  if (Json.is_discarded() || !Json.is_object())
    return TTranslateResult::Failure(502, Where + " did not answer with a JSON object");
  const auto Choices = Json.find("choices");
  if (Choices == Json.end() || !Choices->is_array() || Choices->empty() || !(*Choices)[0].is_object())
    return TTranslateResult::Failure(502, Where + " answered without a choice (no \"choices\" array)");
  const auto& Choice = (*Choices)[0];
  const auto Content = MessageText(Choice.value("message", nlohmann::json()));
  if (!Content) {
    const auto& Message = Choice.value("message", nlohmann::json());
    if (Message.is_object() && Message.contains("refusal") && Message["refusal"].is_string())
      return TTranslateResult::Failure(502, Where + " refused: " + Cut(Message["refusal"].get<std::string>(), 300));
    return TTranslateResult::Failure(502, Where + " answered a choice without \"message\".\"content\"");
  }
  if (Choice.contains("finish_reason") && Choice["finish_reason"] == "length")
    return TTranslateResult::Failure(502, Where + " stopped at its length limit before the translation ended");
  const std::string Translation = CleanLlmReply(*Content, Text, Pair);
  // Far longer than any translation of the text: the model rambled or looped.
  if (Translation.size() > 16 * Text.size() + 4096)
    return TTranslateResult::Failure(502, Where + " answered with " + std::to_string(Translation.size()) +
                                              " bytes for a text of " + std::to_string(Text.size()) +
                                              ", far more than a translation");
  if (Translation.empty())
    return TTranslateResult::Failure(502,
                                     Where + " answered with an empty choice" +
                                         (IsBlank(*Content) ? std::string() : " (nothing but reasoning or notes)"));
  return TTranslateResult::Success(WithSourceEdges(Text, Translation));
}
