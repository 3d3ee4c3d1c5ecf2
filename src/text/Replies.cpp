/*
 * Turns the server's JSON reply bodies into a translation, OCR items, a refusal reason or language
 * pairs. Every reader first goes through ParseReply, which checks nesting and value counts on the
 * raw bytes and returns a discarded value instead of throwing. Each reader then checks the shape
 * it needs. TranslateReplyText and HealthReplyPairs throw EReplyError on a wrong shape,
 * OCRReplyItems reports a TOCRReplyProblem, and RefusalReason returns nothing. OCR item members
 * are read through Member, ReadCoordinate and ReadText, whose EReplyError OCRReplyItems catches to
 * end its walk.
 */
#include "text/Replies.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

// Whether the JSON text in Body stays within MaxReplyDepth and
// MaxReplyValues. Counted on the bytes, outside strings: every bracket or
// brace opens a value and every comma starts one, which bounds the values
// the parser would make. Malformed text passes as far as these counts go;
// the parser refuses it.
bool WithinLimits(const QByteArray& Body) {
  int Depth = 0;
  // Starts at one for the top-level value, so "[1,2]" counts 1, plus 1 for '[' and 1 for ',',
  // giving 3: an upper bound, never an exact count.
  std::size_t Values = 1;
  bool InString = false;
  bool Escaped = false;
  for (const char C : Body) {
    // Brackets and commas inside a string are text and are not counted; Escaped keeps an escaped
    // quote from ending the string.
    if (InString) {
      if (Escaped)
        Escaped = false;
      else if (C == '\\')
        Escaped = true;
      else if (C == '"')
        InString = false;
      continue;
    }
    switch (C) {
    case '"': InString = true; break;
    case '[':
    case '{':
      if (++Depth > MaxReplyDepth)
        return false;
      // An opening bracket or brace is itself a value, so it also goes through the value count.
      [[fallthrough]];
    case ',':
      if (++Values > MaxReplyValues)
        return false;
      break;
    case ']':
    case '}': --Depth; break;
    default: break;
    }
  }
  return true;
}

// A body that is not JSON, or beyond the limits, gives a discarded value.
json ParseReply(const QByteArray& Body) {
  if (!WithinLimits(Body))
    return json(json::value_t::discarded);
  // Only invalid UTF-8 pays for the QString round trip; the final false makes parse return a
  // discarded value rather than throw.
  if (QByteArrayView(Body).isValidUtf8())
    return json::parse(Body.constBegin(), Body.constEnd(), nullptr, false);
  const QByteArray Text = QString::fromUtf8(Body).toUtf8();
  return json::parse(Text.constBegin(), Text.constEnd(), nullptr, false);
}

const json& Member(const json& Object, const char* Name) {
  const auto It = Object.find(Name);
  if (It == Object.end())
    throw EReplyError(std::string("OCR item without \"") + Name + "\"");
  return *It;
}

// A coordinate is a JSON integer or a string holding one, within 32 bits.
int32_t ReadCoordinate(const json& Object, const char* Name) {
  const json& Value = Member(Object, Name);
  // nlohmann stores non-negative integers as unsigned and negative ones as signed, hence two
  // branches; a float such as 1.5 matches neither and is refused.
  if (Value.is_number_unsigned()) {
    const auto Number = Value.get<uint64_t>();
    if (Number <= static_cast<uint64_t>(INT32_MAX))
      return static_cast<int32_t>(Number);
  } else if (Value.is_number_integer()) {
    const auto Number = Value.get<int64_t>();
    if (Number >= INT32_MIN && Number <= INT32_MAX)
      return static_cast<int32_t>(Number);
  } else if (Value.is_string()) {
    const auto& Text = Value.get_ref<const std::string&>();
    int32_t Number = 0;
    // The whole string must be consumed, so "12px" and " 12" are refused; a value beyond 32 bits
    // reports result_out_of_range and is refused too.
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
    if (!Text.empty() && Error == std::errc() && End == Text.data() + Text.size())
      return Number;
  }
  throw EReplyError(std::string("OCR item with an invalid \"") + Name + "\"");
}

QString ReadText(const json& Object, const char* Name) {
  const json& Value = Member(Object, Name);
  if (!Value.is_string())
    throw EReplyError(std::string("OCR item with an invalid \"") + Name + "\"");
  return QString::fromStdString(Value.get_ref<const std::string&>());
}

} // namespace

QString TranslateReplyText(const QByteArray& Body) {
  const json Value = ParseReply(Body);
  if (!Value.is_object())
    throw EReplyError("translation reply is not a JSON object");
  const auto It = Value.find("translated_text");
  if (It == Value.end() || !It->is_string())
    throw EReplyError("translation reply without \"translated_text\"");
  return QString::fromStdString(It->get_ref<const std::string&>());
}

TOCRItemList OCRReplyItems(const QByteArray& Body, TOCRReplyProblem& Problem) {
  Problem = TOCRReplyProblem::None;
  TOCRItemList Items;
  const json Value = ParseReply(Body);
  if (!Value.is_array()) {
    Problem = TOCRReplyProblem::NotAnArray;
    return Items;
  }
  for (const json& Element : Value) {
    if (!Element.is_object())
      continue;
    // Checked before reading another object, so exactly MaxOCRItems objects pass, and one more
    // empties the whole result.
    if (Items.size() == MaxOCRItems) {
      Problem = TOCRReplyProblem::TooManyItems;
      return {};
    }
    TOCRItem Item;
    try {
      Item.Left = ReadCoordinate(Element, "left");
      Item.Top = ReadCoordinate(Element, "top");
      Item.Right = ReadCoordinate(Element, "right");
      Item.Bottom = ReadCoordinate(Element, "bottom");
      Item.Text = ReadText(Element, "text");
    } catch (const EReplyError&) {
      Problem = TOCRReplyProblem::MalformedItem;
      return Items;
    }
    Items.push_back(std::move(Item));
  }
  return Items;
}

std::optional<QString> RefusalReason(const QByteArray& Body) {
  const json Value = ParseReply(Body);
  if (!Value.is_object())
    return std::nullopt;
  const auto It = Value.find("error");
  if (It == Value.end() || !It->is_string())
    return std::nullopt;
  // The cut counts UTF-16 code units, not bytes.
  return QString::fromStdString(It->get_ref<const std::string&>()).left(500);
}

std::vector<TServedPair> HealthReplyPairs(const QByteArray& Body) {
  const json Value = ParseReply(Body);
  if (!Value.is_object())
    throw EReplyError("health reply is not a JSON object");
  const auto List = Value.find("pairs");
  if (List == Value.end() || !List->is_array())
    throw EReplyError("health reply without \"pairs\"");
  std::vector<TServedPair> Pairs;
  for (const json& Item : *List) {
    // Skipped items do not count toward the limit; only pairs kept do.
    if (Pairs.size() == MaxServedPairs)
      break;
    if (!Item.is_object())
      continue;
    const auto Source = Item.find("sl");
    const auto Target = Item.find("tl");
    if (Source == Item.end() || Target == Item.end() || !Source->is_string() || !Target->is_string())
      continue;
    Pairs.push_back({QString::fromStdString(Source->get_ref<const std::string&>()),
                     QString::fromStdString(Target->get_ref<const std::string&>())});
  }
  return Pairs;
}
