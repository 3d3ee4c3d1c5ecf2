/*
 * Tests the reply parsers. OCRReplyItems returns the items it keeps and writes a problem kind into
 * an out-parameter. TranslateReplyText and HealthReplyPairs throw EReplyError on bodies they
 * cannot use. RefusalReason answers with an optional string. A table drives the OCR cases, and
 * separate tests check the depth and value-count limits, which refuse a reply before it is parsed.
 */
#include "text/Replies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins Count identical well-formed boxes with Between, so Between can slip extra elements between
// them. For example, Boxes(2, ",null,") gives "[box,null,box]".
std::string Boxes(std::size_t Count, const std::string& Between = ",") {
  std::string Body = "[";
  for (std::size_t I = 0; I < Count; ++I)
    Body += (I == 0 ? "" : Between) + R"({"left":1,"top":2,"right":3,"bottom":4,"text":"w"})";
  return Body + "]";
}

struct TOCRCase {
  const char* Name;
  std::string Body;
  std::size_t Items;
  TOCRReplyProblem Problem;
};

void PrintTo(const TOCRCase& Case, std::ostream* Out) { *Out << Case.Name; }

class OCRReplyItemsTest : public ::testing::TestWithParam<TOCRCase> {};

TEST_P(OCRReplyItemsTest, ItemsAndProblem) {
  // Problem is seeded with MalformedItem rather than None, so cases expecting None fail unless the
  // parser overwrites it.
  TOCRReplyProblem Problem = TOCRReplyProblem::MalformedItem;
  EXPECT_EQ(OCRReplyItems(QByteArray::fromStdString(GetParam().Body), Problem).size(), GetParam().Items);
  EXPECT_EQ(Problem, GetParam().Problem);
}

// In MalformedKeepsTheItemsBefore, the bad object sits between two boxes and only the first box
// survives. Going over MaxOCRItems yields no items at all, not the first MaxOCRItems.
const TOCRCase OCRCases[] = {
    {"NotJson", "[{", 0, TOCRReplyProblem::NotAnArray},
    {"Empty", "", 0, TOCRReplyProblem::NotAnArray},
    {"NotAnArray", R"({"left":1})", 0, TOCRReplyProblem::NotAnArray},
    {"NothingFound", "[]", 0, TOCRReplyProblem::None},
    {"MalformedKeepsTheItemsBefore", Boxes(2, R"(,{"left":1},)"), 1, TOCRReplyProblem::MalformedItem},
    {"AtTheLimit", Boxes(MaxOCRItems), MaxOCRItems, TOCRReplyProblem::None},
    {"OverTheLimit", Boxes(MaxOCRItems + 1), 0, TOCRReplyProblem::TooManyItems},
    // Skipped elements cost nothing downstream and do not count.
    {"NonObjectsDoNotCount", Boxes(MaxOCRItems, ",null,"), MaxOCRItems, TOCRReplyProblem::None},
};

// Each instantiation is named after its case so a failure names the body shape.
INSTANTIATE_TEST_SUITE_P(Replies, OCRReplyItemsTest, ::testing::ValuesIn(OCRCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TranslateReplyText, MalformedRepliesThrow) {
  EXPECT_EQ(TranslateReplyText(R"({"translated_text":"가"})"), QStringLiteral("가"));
  // The last body lacks its closing brace. A missing key and a null value both throw rather than
  // yield an empty string.
  for (const char* Body : {"", "[]", "{}", R"({"translated_text":null})", "{\"translated_text\":\"a\""})
    EXPECT_THROW(TranslateReplyText(Body), EReplyError) << Body;
}

// Depth and the number of values are counted before parsing, outside
// strings only; at the limits a reply is still read.
TEST(ReplyLimits, DeepOrCrowdedRepliesAreRefusedBeforeParsing) {
  const auto Nested = [](int Depth, const std::string& Inner) {
    return std::string(Depth, '[') + Inner + std::string(Depth, ']');
  };
  const auto Wrapped = [&](int Depth) {
    return QByteArray::fromStdString(R"({"translated_text":"a","x":)" + Nested(Depth, "") + "}");
  };
  // Wrapped adds array levels inside an object. Wrapped(MaxReplyDepth - 1) still parses, while one
  // level more is refused.
  EXPECT_EQ(TranslateReplyText(Wrapped(MaxReplyDepth - 1)), "a");
  EXPECT_THROW(TranslateReplyText(Wrapped(MaxReplyDepth)), EReplyError);
  // A bare run of 100000 brackets must end in EReplyError, not a crash.
  EXPECT_THROW(TranslateReplyText(QByteArray::fromStdString(Nested(100000, ""))), EReplyError);
  // Brackets and commas inside strings are text.
  const std::string Brackets(100000, '[');
  // The escaped quote comes back unescaped in the expected text, so the string really is decoded
  // past the brackets.
  EXPECT_EQ(TranslateReplyText(QByteArray::fromStdString(R"({"translated_text":")" + Brackets + R"(\",,"})")),
            QString::fromStdString(Brackets + "\",,"));

  TOCRReplyProblem Problem = TOCRReplyProblem::None;
  const std::string Item = R"({"left":1,"top":2,"right":3,"bottom":4,"text":"w"})";
  EXPECT_EQ(
      OCRReplyItems(QByteArray::fromStdString("[" + Nested(MaxReplyDepth - 2, "") + "," + Item + "]"), Problem).size(),
      1u);
  EXPECT_EQ(Problem, TOCRReplyProblem::None);
  // A refusal for depth surfaces as NotAnArray, the same problem as unreadable JSON.
  EXPECT_TRUE(OCRReplyItems(QByteArray::fromStdString(Nested(100000, Item)), Problem).empty());
  EXPECT_EQ(Problem, TOCRReplyProblem::NotAnArray);
  // One value more than the limit: a million zeros and the array itself.
  std::string Zeros = "[0";
  // The loop adds MaxReplyValues zeros; with the enclosing array that is one value over the limit.
  for (std::size_t I = 1; I < MaxReplyValues; ++I)
    Zeros += ",0";
  EXPECT_TRUE(OCRReplyItems(QByteArray::fromStdString(Zeros + "]"), Problem).empty());
  EXPECT_EQ(Problem, TOCRReplyProblem::NotAnArray);
  // A string error inside an over-deep reply is still no reason: the limits apply before the error
  // is looked at.
  EXPECT_EQ(RefusalReason(QByteArray::fromStdString(R"({"error":"busy","x":)" + Nested(100000, "") + "}")),
            std::nullopt);
}

TEST(RefusalReason, OnlyAStringErrorIsAReason) {
  // An empty string error gives an empty QString, which differs from std::nullopt.
  EXPECT_EQ(RefusalReason(R"({"error":""})"), QString());
  EXPECT_EQ(RefusalReason(R"({"error":"busy"})"), QStringLiteral("busy"));
  EXPECT_EQ(RefusalReason(R"({"error":5})"), std::nullopt);
  EXPECT_EQ(RefusalReason("busy"), std::nullopt);
  // A 600-character reason comes back cut to 500.
  EXPECT_EQ(RefusalReason(QByteArray("{\"error\":\"") + QByteArray(600, 'x') + "\"}")->size(), 500);
}

} // namespace

namespace {

// The pairs are read for "sl" and "tl" alone: what else a server says, in
// an item or beside the list, is no reason to refuse the rest.
TEST(HealthReplyPairs, ReadsTheStringPairsAndIgnoresWhatItDoesNotKnow) {
  const std::vector<TServedPair> Pairs =
      HealthReplyPairs(R"({"engines":["apertium","relay"],"ocr":true,"future":{"x":[1]},"pairs":[)"
                       R"({"sl":"en","tl":"es","engine":"apertium","pool":2},{"sl":"*","tl":"*","engine":"relay"},)"
                       R"({"sl":"en"},{"sl":5,"tl":"ko"},"en-ko",null,[],{"tl":"ko","sl":"pt_BR"}]})");
  // Key order inside an item does not matter. Items lacking "tl", with a non-string "sl", or that
  // are not objects are skipped.
  EXPECT_EQ(Pairs, (std::vector<TServedPair>{{"en", "es"}, {"*", "*"}, {"pt_BR", "ko"}}));
  EXPECT_TRUE(HealthReplyPairs(R"({"pairs":[]})").empty());

  // "pairs" must be an array, and the body must be an object that has it.
  for (const char* Body : {"", "[]", "not json", R"({"engines":[]})", R"({"pairs":{"sl":"en","tl":"ko"}})"})
    EXPECT_THROW(HealthReplyPairs(Body), EReplyError) << Body;

  std::string Many = R"({"pairs":[)";
  for (std::size_t I = 0; I <= MaxServedPairs; ++I)
    Many += std::string(I ? "," : "") + R"({"sl":"en","tl":"ko"})";
  // One pair over MaxServedPairs is cut to the cap rather than refused, unlike OCR items.
  EXPECT_EQ(HealthReplyPairs(QByteArray::fromStdString(Many + "]}")).size(), MaxServedPairs);
}

} // namespace
