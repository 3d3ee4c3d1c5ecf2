/*
 * Tests server parts one at a time, with no running server: escaping text into and out of the
 * Apertium stream, mapping and naming language codes, the UTF-8 check, the byte-limited
 * translation cache, exchanges with a child process over NUL-ended records, command-line option
 * parsing, and incremental reading of HTTP request heads. Where a part depends on the environment
 * or on time, the test passes in the environment lookup or bounds the wait.
 */
#include "server/ApertiumPipeline.h"
#include "server/HttpRequestHead.h"
#include "server/LanguageCodes.h"
#include "server/ServerOptions.h"
#include "server/TranslationCache.h"

#include <gtest/gtest.h>

TEST(ApertiumStream, EveryMarkupCharacterSurvivesTheRoundTrip) {
  // Text holds each markup character in turn. The stream must end in "[]" and hold the newline as
  // "[\n]", the first newline directly after its '[', and it must decode back to Text exactly. A
  // NUL byte comes out as a space.
  const std::string Text = "a[b]c^d$e/f@g\\h<i>j{k}l~m\nn\ro*p#q";
  const std::string Stream = ToApertiumStream(Text);
  EXPECT_TRUE(Stream.ends_with("[]"));
  EXPECT_EQ(Stream.find('\n'), Stream.find("[\n]") + 1);
  EXPECT_EQ(FromApertiumStream(Stream), Text);
  EXPECT_EQ(ToApertiumStream(std::string("a\0b", 3)), "a b[]");
}

TEST(LanguageCodes, TwoLetterCodesMapToApertiumCodes) {
  const std::pair<const char*, const char*> Cases[] = {
      {"en", "eng"}, {"es", "spa"},  {"ca", "cat"},  {"fr", "fra"}, {"pt", "por"}, {"it", "ita"}, {"de", "deu"},
      {"EN", "eng"}, {"spa", "spa"}, {"ast", "ast"}, {"x", ""},     {"e1", ""},    {"", ""}};
  // Two-letter codes map regardless of case, three-letter codes pass through, and anything else,
  // including the empty string, gives "".
  for (const auto& [Code, Expected] : Cases)
    EXPECT_EQ(ApertiumLanguageCode(Code), Expected) << Code;
  EXPECT_EQ(ShortLanguageCode("kor"), "ko");
  EXPECT_EQ(ShortLanguageCode("ast"), "ast");
  // Languages a language model translates, beyond Apertium's.
  EXPECT_EQ(ApertiumLanguageCode("vi"), "vie");
  EXPECT_EQ(ShortLanguageCode("tha"), "th");
}

TEST(LanguageCodes, EnglishNamesForPrompts) {
  const std::pair<const char*, const char*> Cases[] = {
      {"eng", "English"}, {"kor", "Korean"},         {"spa", "Spanish"},
      {"zho", "Chinese"}, {"hbs", "Serbo-Croatian"}, {"xyz", "the language with the ISO 639-3 code xyz"}};
  // A code with no known name falls back to a phrase built from the code itself.
  for (const auto& [Code, Name] : Cases)
    EXPECT_EQ(EnglishLanguageName(Code), Name) << Code;
}

TEST(LanguageCodes, Utf8Check) {
  const std::pair<std::string, bool> Cases[] = {{"plain", true},
                                                {"\xED\x95\x9C\xEA\xB8\x80", true},
                                                {"\xF0\x9F\x98\x80", true},
                                                {"\xC3", false},
                                                {"\xC0\xAF", false},
                                                {"\xED\xA0\x80", false},
                                                {"\xF4\x90\x80\x80", false},
                                                {"\xFF", false},
                                                {"a\x80", false}};
  // Each pair is an input and whether it must be accepted. The last pair shows that one bad byte
  // after valid text rejects the whole string.
  for (const auto& [Text, Valid] : Cases)
    EXPECT_EQ(IsValidUtf8(Text), Valid) << Text;
}

TEST(TranslationCache, DropsTheLeastRecentlyUsedOnceOverItsBytes) {
  // Three 200-byte values overflow 900 bytes, so each entry counts for more than its value alone.
  // Find marks an entry as used, so after the lookup of "a", inserting "c" pushes out "b".
  TTranslationCache Cache(900); // room for two of the entries below
  const std::string Big(200, 'x');
  Cache.Insert("a", Big);
  Cache.Insert("b", Big);
  ASSERT_TRUE(Cache.Find("a")); // "b" is now the oldest
  Cache.Insert("c", Big);
  EXPECT_TRUE(Cache.Find("a"));
  EXPECT_FALSE(Cache.Find("b"));
  EXPECT_EQ(*Cache.Find("c"), Big);
  EXPECT_LE(Cache.Bytes(), 900u);
  // A value larger than the whole budget is not kept, and inserting it evicts nothing.
  Cache.Insert("huge", std::string(5000, 'y'));
  EXPECT_FALSE(Cache.Find("huge"));
  EXPECT_TRUE(Cache.Find("c"));
}

TEST(NullFlushProcess, AnswersInTurnAndKillsAnOverrun) {
  // sed -z reads NUL-ended records and -u writes each answer at once, as the
  // Apertium pipeline does.
  TNullFlushProcess Echo({"sed", "-u", "-z", "s/^/>/"});
  for (const char* Text : {"one", "two"}) {
    // Exchange writes the text with a NUL end and waits for one NUL-ended answer; the same process
    // serves both exchanges in turn.
    const auto Answer = Echo.Exchange(Text, std::chrono::seconds(5));
    ASSERT_EQ(Answer.Kind, TPipelineAnswer::EKind::Answered);
    EXPECT_EQ(Answer.Output, std::string(">") + Text);
  }
  TNullFlushProcess Silent({"sleep", "30"});
  const auto Start = std::chrono::steady_clock::now();
  // sleep reads nothing and answers nothing, so the exchange times out after 200 ms, well inside 5
  // s. A ProcessGroup of -1 afterwards shows the child is gone.
  EXPECT_EQ(Silent.Exchange("x", std::chrono::milliseconds(200)).Kind, TPipelineAnswer::EKind::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  EXPECT_EQ(Silent.ProcessGroup(), -1);
  TNullFlushProcess Missing({"/nonexistent/korvex-command"});
  // A command that cannot be run gives StartFailed rather than a timeout.
  EXPECT_EQ(Missing.Exchange("x", std::chrono::seconds(1)).Kind, TPipelineAnswer::EKind::StartFailed);
}

// A command whose stage died writes its end-of-answer mark with nothing of
// the text before it; with a seal that is no answer but a death.
TEST(NullFlushProcess, AnAnswerWithoutItsSealIsADeath) {
  TNullFlushProcess Echo({"sed", "-u", "-z", "s/^/>/"});
  const auto Sealed = Echo.Exchange("one", std::chrono::seconds(5), "[seal 1]");
  ASSERT_EQ(Sealed.Kind, TPipelineAnswer::EKind::Answered);
  // The seal is checked but is not part of the returned Output.
  EXPECT_EQ(Sealed.Output, ">one");
  // An answer at once, whatever the input: the flush of a dying stage.
  TNullFlushProcess Ghost({"sh", "-c", "printf '\\0'; exec cat >/dev/null"});
  // Ghost writes one NUL at once and then swallows its input, so its answer is empty and lacks the
  // seal, which counts as Died.
  EXPECT_EQ(Ghost.Exchange("two", std::chrono::seconds(5), "[seal 2]").Kind, TPipelineAnswer::EKind::Died);
}

TEST(ServerOptions, ParsesEveryOption) {
  // Options accept both "--name value" and "--name=value".
  const auto Options = ParseServerOptions({"--listen", "0.0.0.0:6000", "--relay=http://h:5001", "--relay-key", "k",
                                           "--ocr-lang", "eng+deu", "--ocr-workers", "3", "--ocr-queue", "9",
                                           "--tessdata", "/td", "--apertium-pipelines", "2"});
  EXPECT_EQ(Options.Host, "0.0.0.0");
  EXPECT_EQ(Options.Port, 6000);
  EXPECT_EQ(Options.RelayUrl, "http://h:5001");
  EXPECT_EQ(Options.RelayKey, "k");
  EXPECT_EQ(Options.Ocr.Languages, "eng+deu");
  EXPECT_EQ(Options.Ocr.Workers, 3);
  EXPECT_EQ(Options.Ocr.QueueLimit, 9);
  EXPECT_EQ(Options.Ocr.DataPath, "/td");
  EXPECT_EQ(Options.ApertiumPipelines, 2);
  const auto Defaults = ParseServerOptions({});
  EXPECT_EQ(Defaults.Host, "127.0.0.1");
  EXPECT_EQ(Defaults.Port, 5000);
  EXPECT_EQ(Defaults.ApertiumPipelines, 3);
  // Each bad list must throw: a listen address with no host, a port past 65535, zero workers, an
  // option missing its value, an unknown option and zero pipelines.
  for (const std::vector<std::string>& Bad : std::vector<std::vector<std::string>>{{"--listen", "5000"},
                                                                                   {"--listen", "h:99999"},
                                                                                   {"--ocr-workers", "0"},
                                                                                   {"--ocr-queue"},
                                                                                   {"--what"},
                                                                                   {"--apertium-pipelines", "0"}})
    EXPECT_THROW(ParseServerOptions(Bad), EOptionError) << Bad[0];
}

// The key may come from the environment, where the process list does not
// show it; the option, when given, wins.
TEST(ServerOptions, LanguageModelOptionsAndTheKeyFromTheEnvironment) {
  // The environment lookup is passed in, and nullptr stands for an unset variable.
  const auto Environment = [](const char* Name) -> const char* {
    return std::string(Name) == "KORVEX_LLM_KEY" ? "from-environment" : nullptr;
  };
  const auto NoEnvironment = [](const char*) -> const char* { return nullptr; };
  const std::vector<std::string> Base{"--llm", "http://127.0.0.1:8080", "--llm-model=qwen"};
  const auto Options = ParseServerOptions(Base, Environment);
  EXPECT_EQ(Options.LlmUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(Options.LlmModel, "qwen");
  EXPECT_EQ(Options.LlmKey, "from-environment");
  auto WithKey = Base;
  WithKey.insert(WithKey.end(), {"--llm-key", "given"});
  EXPECT_EQ(ParseServerOptions(WithKey, Environment).LlmKey, "given");
  EXPECT_EQ(ParseServerOptions(Base, NoEnvironment).LlmKey, "");
  // The environment's key goes nowhere without a language model.
  EXPECT_EQ(ParseServerOptions({}, Environment).LlmKey, "");
  // The timeout defaults to 90 seconds when none is given.
  EXPECT_EQ(Options.LlmTimeoutSeconds, 90);
  auto WithTimeout = Base;
  WithTimeout.insert(WithTimeout.end(), {"--llm-timeout", "300"});
  EXPECT_EQ(ParseServerOptions(WithTimeout, NoEnvironment).LlmTimeoutSeconds, 300);
  // Each of these must throw: a language-model option without both --llm and --llm-model, a URL
  // with no scheme or with ftp, a timeout given alone, and a timeout that is zero or not a whole
  // number.
  for (const std::vector<std::string>& Bad :
       std::vector<std::vector<std::string>>{{"--llm", "http://h:1"},
                                             {"--llm-model", "m"},
                                             {"--llm-key", "k"},
                                             {"--llm", "h:1", "--llm-model", "m"},
                                             {"--llm", "ftp://h/", "--llm-model", "m"},
                                             {"--llm-timeout", "60"},
                                             {"--llm", "http://h:1", "--llm-model", "m", "--llm-timeout", "0"},
                                             {"--llm", "http://h:1", "--llm-model", "m", "--llm-timeout", "1.5"},
                                             {"--llm"}})
    EXPECT_THROW(ParseServerOptions(Bad, NoEnvironment), EOptionError) << Bad[0] << " " << Bad.size();
}

// Requests arriving a byte at a time are complete at their last byte and
// not before, with what follows them left for the next request.
TEST(HttpRequestHead, RequestsArrivingByteByByteEndAtTheirLastByte) {
  // Next is a second request directly behind the first; none of its bytes may count toward the
  // first.
  const std::string Next = "GET /health HTTP/1.1\r\n\r\n";
  const std::pair<const char*, std::string> Cases[] = {
      {"no body", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"length", "POST /translate HTTP/1.1\r\ncontent-length: 5\r\n\r\nhello"},
      {"chunked", "POST /ocr?x=1 HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n"
                  "a;ext=1\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n"},
  };
  for (const auto& [Name, Request] : Cases) {
    SCOPED_TRACE(Name);
    std::string In;
    THttpRequestHead Head;
    const std::string Stream = Request + Next;
    size_t CompleteAt = 0;
    // Feeds one byte at a time and stops at the first Complete; a Refused result at any length
    // fails at once. The limit 1 << 20 is 1 MiB.
    for (size_t I = 0; I < Stream.size() && !CompleteAt; ++I) {
      In += Stream[I];
      const THeadResult Result = ReadRequestHead(In, Head, 1 << 20);
      ASSERT_NE(Result.Kind, THeadResult::EKind::Refused) << Result.Message;
      if (Result.Kind == THeadResult::EKind::Complete)
        CompleteAt = I + 1;
    }
    // Header names and the chunked value match regardless of case. RequestBytes counts the head
    // and body, for chunked requests including the chunk framing and trailer, and Ocr is set only
    // for the /ocr path, whatever its query.
    EXPECT_EQ(CompleteAt, Request.size());
    EXPECT_EQ(Head.RequestBytes, Request.size());
    EXPECT_EQ(Head.Ocr, std::string(Name) == "chunked");
  }
  // The answer to Expect is the caller's, so the header goes.
  std::string In = "POST /ocr HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  THttpRequestHead Head;
  // SendContinue reports the Expect header and strips it from In, leaving the reply to the caller;
  // the head then completes once the two body bytes arrive.
  EXPECT_EQ(ReadRequestHead(In, Head, 1 << 20).Kind, THeadResult::EKind::SendContinue);
  EXPECT_EQ(In, "POST /ocr HTTP/1.1\r\nContent-Length: 2\r\n\r\n");
  In += "ok";
  EXPECT_EQ(ReadRequestHead(In, Head, 1 << 20).Kind, THeadResult::EKind::Complete);
  EXPECT_EQ(Head.RequestBytes, In.size());
}
