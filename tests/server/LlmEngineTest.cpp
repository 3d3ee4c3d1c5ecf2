/*
 * Tests TLlmEngine, which translates through a chat-completions endpoint, both alone and behind
 * TRunningServer next to the Apertium and relay engines. TModelServer answers with a status, body
 * and delay that the test sets, and records each request. Tests use those records to check what
 * the engine sent and how often it asked. TRawServer handlers write raw HTTP to a socket, to drip
 * a reply slowly or to answer once per connection. The checks cover the endpoint built from the
 * URL, the request's shape, the mapping of broken replies to uncached errors, the deadline,
 * reconnecting, reply cleaning and engine order.
 */
#include "server/LlmEngine.h"
#include "server/ApertiumEngine.h"
#include "server/RelayEngine.h"
#include "server/RunningServer.h"
#include "text/LoopbackServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>

namespace {

using nlohmann::json;

// Content is any JSON, so null or a number can stand in the message. A finish reason of "length"
// marks a reply cut at the model's limit.
json ChatReply(const json& Content, const std::string& FinishReason = "stop") {
  return {{"id", "chatcmpl-1"},
          {"object", "chat.completion"},
          {"model", "tiny"},
          {"choices", json::array({{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", Content}}},
                                    {"finish_reason", FinishReason}}})}};
}

// A chat-completions server on the loopback address that answers with what
// the test sets, after an optional delay that the end of the test cuts short.
class TModelServer {
public:
  // wait_for releases FMutex while it waits, so Answer can run meanwhile. The status and body are
  // read under the lock after the wait. With a zero delay the wait returns at once.
  TModelServer()
      : FServer([this](const httplib::Request&, httplib::Response& Response) {
          std::unique_lock Lock(FMutex);
          FWake.wait_for(Lock, FDelay, [this] { return FClosing; });
          Response.status = FStatus;
          Response.set_content(FBody, "application/json");
        }) {}
  // FClosing is set under the lock and then notified. A handler still in its delay, such as the
  // 3000 ms slow case, then returns at once instead of holding up shutdown.
  ~TModelServer() {
    {
      std::lock_guard Lock(FMutex);
      FClosing = true;
    }
    FWake.notify_all();
  }

  // A request already waiting reads the new status and body once its wait ends. Its delay was
  // fixed when the wait began.
  void Answer(int Status, std::string Body, std::chrono::milliseconds Delay = {}) {
    std::lock_guard Lock(FMutex);
    FStatus = Status;
    FBody = std::move(Body);
    FDelay = Delay;
  }
  std::string Url() const { return FServer.Url().toStdString(); }
  std::vector<TLoopbackServer::TRequest> Requests() const { return FServer.Requests(); }

private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FClosing = false;
  int FStatus = 200;
  std::string FBody;
  std::chrono::milliseconds FDelay{};
  // Members are destroyed in reverse order, so FServer goes first and no handler outlives the
  // mutex or the fields.
  TLoopbackServer FServer; // last: its handler reads the fields above
};

// An empty key sends no Authorization header, as the keyless check shows. The deadline defaults to
// 10 s.
std::unique_ptr<TLlmEngine> Llm(const std::string& Url, const std::string& Key = "",
                                std::chrono::milliseconds Deadline = std::chrono::seconds(10)) {
  return std::make_unique<TLlmEngine>(TLlmOptions{Url, "tiny-model", Key, Deadline});
}

const TLanguagePair EnglishKorean{"eng", "kor"};

// With SIGPIPE ignored, writing to a socket the peer has closed returns an error instead of ending
// the test process. Both the drip server and the engine write to such sockets.
class IgnoreSigpipe : public ::testing::Environment {
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
};
const auto* const SigpipeEnvironment = ::testing::AddGlobalTestEnvironment(new IgnoreSigpipe);

} // namespace

TEST(LlmEngine, TheEndpointFollowsTheUrlsPath) {
  // A bare host, with or without "/", gets /v1/chat/completions. A path ending in /v1 gets
  // /chat/completions appended. A URL already ending in chat/completions, query included, is used
  // as is.
  const std::pair<const char*, const char*> Cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/chat/completions"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/v1/chat/completions"},
      {"http://localhost:11434/v1", "http://localhost:11434/v1/chat/completions"},
      {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
      {"https://h/openai/deployments/x/chat/completions?api-version=1",
       "https://h/openai/deployments/x/chat/completions?api-version=1"},
      {"http://h/v1/chat/completions", "http://h/v1/chat/completions"},
  };
  for (const auto& [Url, Endpoint] : Cases)
    EXPECT_EQ(TLlmEngine(TLlmOptions{Url, "m", ""}).Endpoint(), Endpoint) << Url;
}

// The request names the model, both languages in full, carries the text as
// the user's message and the key as a bearer token.
TEST(LlmEngine, SendsAChatCompletionRequestAndTakesItsAnswer) {
  TModelServer Model;
  Model.Answer(200, ChatReply("\uc9d1\uc740 \ube68\uac04\uc0c9\uc774\ub2e4.").dump());
  TRunningServer Server(Engines(Llm(Model.Url(), "sk-test")));

  // The model gets the spaces and newline at the edges unchanged, as Messages[1] checks, and they
  // are put back around its answer.
  const auto Reply = Server.Translate("en", "ko", "  The house is red.\n");
  ASSERT_TRUE(Reply);
  ASSERT_EQ(Reply->status, 200) << Reply->body;
  // The source's white space at the edges, as Apertium gives it.
  EXPECT_EQ(Json(Reply)["translated_text"], "  \uc9d1\uc740 \ube68\uac04\uc0c9\uc774\ub2e4.\n");

  const auto Requests = Model.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Path, "/v1/chat/completions");
  EXPECT_EQ(Requests[0].Header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(Requests[0].Header("Content-Type"), "application/json");
  const json Body = json::parse(Requests[0].Body);
  EXPECT_EQ(Body["model"], "tiny-model");
  EXPECT_EQ(Body["temperature"], 0);
  EXPECT_EQ(Body["stream"], false);
  const json& Messages = Body["messages"];
  ASSERT_EQ(Messages.size(), 2u) << Messages;
  EXPECT_EQ(Messages[0]["role"], "system");
  const std::string Instructions = Messages[0]["content"];
  // "en" and "ko" become the full names English and Korean, and the instructions ask for the
  // translation alone.
  EXPECT_NE(Instructions.find("from English to Korean"), std::string::npos) << Instructions;
  EXPECT_NE(Instructions.find("translation alone"), std::string::npos) << Instructions;
  EXPECT_EQ(Messages[1], (json{{"role", "user"}, {"content", "  The house is red.\n"}}));

  // Without a key no Authorization header goes out; any pair is served.
  TRunningServer Keyless(Engines(Llm(Model.Url())));
  EXPECT_EQ(Keyless.Translate("de", "ja", "Das Haus")->status, 200);
  ASSERT_EQ(Model.Requests().size(), 2u);
  EXPECT_EQ(Model.Requests()[1].Header("Authorization"), "<none>");
  EXPECT_NE(json::parse(Model.Requests()[1].Body)["messages"][0]["content"].get<std::string>().find(
                "from German to Japanese"),
            std::string::npos);
}

// Every broken answer is an error the client can show, never a crash, an
// empty 200 or a cached failure: the same text asks the model again.
TEST(LlmEngine, BrokenAnswersAreClearErrorsAndNeverKept) {
  TModelServer Model;
  // A 700 ms deadline, so the slow case's 3000 ms delay overruns it.
  TRunningServer Server(Engines(Llm(Model.Url(), "", std::chrono::milliseconds(700))));
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    std::chrono::milliseconds Delay;
    int Expected;
    const char* Says;
  };
  // 5 << 20 is 5,242,880 bytes of content, above the engine's size limit.
  const std::string Huge = ChatReply(std::string(5 << 20, 'a')).dump();
  // A timeout gives 504, status 429 gives 503, and other error statuses and malformed bodies give
  // 502. Each error text must contain Says.
  const TCase Cases[] = {
      {"slow", 200, ChatReply("\uc9d1").dump(), std::chrono::milliseconds(3000), 504, "did not answer within 700 ms"},
      {"error status",
       500,
       R"({"error":{"message":"model not loaded","type":"server_error"}})",
       {},
       502,
       "answered status 500: model not loaded"},
      {"busy", 429, R"({"error":"rate limited"})", {}, 503, "rate limited"},
      {"bad key", 401, "Unauthorized", {}, 502, "answered status 401"},
      {"not JSON", 200, "<html>hello</html>", {}, 502, "JSON object"},
      {"JSON array", 200, "[1,2]", {}, 502, "JSON object"},
      {"no choices", 200, R"({"object":"chat.completion"})", {}, 502, "without a choice"},
      {"choices empty", 200, R"({"choices":[]})", {}, 502, "without a choice"},
      {"choices a string", 200, R"({"choices":"x"})", {}, 502, "without a choice"},
      {"empty choice", 200, ChatReply("").dump(), {}, 502, "empty choice"},
      {"blank choice", 200, ChatReply(" \n ").dump(), {}, 502, "empty choice"},
      {"null content", 200, ChatReply(nullptr).dump(), {}, 502, "\"content\""},
      {"completions shape", 200, R"({"choices":[{"text":"x","index":0}]})", {}, 502, "\"content\""},
      {"content a number", 200, ChatReply(5).dump(), {}, 502, "\"content\""},
      {"refusal",
       200,
       R"({"choices":[{"message":{"role":"assistant","content":null,"refusal":"I cannot"}}]})",
       {},
       502,
       "refused: I cannot"},
      {"only reasoning", 200, ChatReply("<think>The user wants Korean...").dump(), {}, 502, "reasoning"},
      {"cut at its length", 200, ChatReply("\uc9d1\uc740", "length").dump(), {}, 502, "length limit"},
      {"too large", 200, Huge, {}, 502, "larger than"},
      {"rambling", 200, ChatReply(std::string(20000, 'a')).dump(), {}, 502, "far more than a translation"},
  };
  // Each case is asked twice with the same text, and both attempts must reach the model (Before +
  // 2), which shows no failure was cached.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Model.Answer(Case.Status, Case.Body, Case.Delay);
    const size_t Before = Model.Requests().size();
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      const auto Reply = Server.Translate("en", "ko", "The house is red.");
      ASSERT_TRUE(Reply);
      EXPECT_EQ(Reply->status, Case.Expected) << Reply->body;
      // Parsing without exceptions yields a discarded value for a non-JSON body, so the assertion
      // fails instead of the test throwing.
      const json Error = json::parse(Reply->body, nullptr, false);
      ASSERT_TRUE(Error.is_object() && Error.contains("error")) << Reply->body;
      EXPECT_NE(Error["error"].get<std::string>().find(Case.Says), std::string::npos) << Reply->body;
    }
    EXPECT_EQ(Model.Requests().size(), Before + 2);
  }
  // Then a good answer is taken, and kept.
  Model.Answer(200, ChatReply("\uc9d1").dump());
  EXPECT_EQ(Json(Server.Translate("en", "ko", "The house is red."))["translated_text"], "\uc9d1");
  const size_t Asked = Model.Requests().size();
  EXPECT_EQ(Json(Server.Translate("en", "ko", "The house is red."))["translated_text"], "\uc9d1");
  // The repeat did not reach the model, so the good answer was cached.
  EXPECT_EQ(Model.Requests().size(), Asked);
}

// A server that sends its reply a byte at a time is cut at the deadline,
// not after each read's own timeout.
TEST(LlmEngine, ADrippingReplyIsCutAtTheDeadline) {
  // Atomic, because the server's thread sets it and the test thread reads it.
  std::atomic<bool> HungUpOn = false;
  {
    TRawServer Drip([&](int Socket) {
      TRawServer::ReadRequest(Socket);
      const std::string Head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
      // A byte every 50 ms for half a minute, unless the client hangs up.
      for (int I = 0; I < 600; ++I) {
        if (!TRawServer::Send(Socket, I == 0 ? Head : " ")) {
          HungUpOn = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    TLlmEngine Engine(TLlmOptions{Drip.Url().toStdString(), "m", "", std::chrono::milliseconds(800)});
    const auto Result = Engine.Translate(EnglishKorean, "The house is red.");
    EXPECT_EQ(Result.Status, 504) << Result.Error;
    EXPECT_NE(Result.Error.find("did not answer within"), std::string::npos) << Result.Error;
  }
  EXPECT_TRUE(HungUpOn);
  // Nothing listens at this address, so the engine reports it unreachable with 502 rather than a
  // 504 timeout.
  const auto Nobody =
      TLlmEngine(TLlmOptions{UnusedLoopbackUrl().toStdString(), "m", ""}).Translate(EnglishKorean, "The house is red.");
  EXPECT_EQ(Nobody.Status, 502);
  EXPECT_NE(Nobody.Error.find("unreachable"), std::string::npos) << Nobody.Error;
}

// Connections are kept between requests; one the server has closed since
// is replaced, and the request goes through.
TEST(LlmEngine, AKeptConnectionTheServerClosedIsReplaced) {
  std::atomic<int> Connections = 0;
  // Each handler answers one request and returns. Three connections for three successful requests
  // show the engine replaced each closed kept connection.
  TRawServer OneAnswerEach([&](int Socket) {
    ++Connections;
    TRawServer::ReadRequest(Socket);
    const std::string Body = ChatReply("\uc9d1").dump();
    TRawServer::Send(Socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(Body.size()) + "\r\n\r\n" + Body);
  });
  TLlmEngine Engine(TLlmOptions{OneAnswerEach.Url().toStdString(), "m", ""});
  for (int I = 0; I < 3; ++I) {
    const auto Result = Engine.Translate(EnglishKorean, "The house " + std::to_string(I));
    EXPECT_EQ(Result.Status, 200) << Result.Error;
    EXPECT_EQ(Result.Text, "\uc9d1");
  }
  EXPECT_EQ(Connections, 3);
}

TEST(LlmEngine, RepliesAreCleanedOfWhatIsNotTheTranslation) {
  const std::string House = "\uc9d1\uc740 \ube68\uac04\uc0c9\uc774\ub2e4.";
  const std::string Source = "The house is red.";
  // Stripped: quotes of several kinds, label prefixes, chatty introductions, code fences, think
  // tags (any case, nested, or only a closing tag), trailing notes and a parenthesised literal
  // gloss.
  const std::pair<std::string, std::string> Cases[] = {
      {House, House},
      {"\"" + House + "\"", House},
      {"\u201c" + House + "\u201d", House},
      {"\u300c" + House + "\u300d", House},
      {"Translation: " + House, House},
      {"**Korean translation:** \"" + House + "\"", House},
      {"Korean: " + House, House},
      {"\ubc88\uc5ed: " + House, House},
      {"Sure! Here is the translation:\n\n" + House, House},
      {"Here's the Korean translation of the text.\n" + House, House},
      {"```\n" + House + "\n```", House},
      {"Here is the translation:\n```text\n" + House + "\n```\nLet me know if you need more.", House},
      {"<think>\nThe user wants Korean. \"house\" is \uc9d1.\n</think>\n\n" + House, House},
      {"<THINK>a</THINK>" + House + "<think>b</think>", House},
      {"<thinking>a <think> b</think> c</thinking>" + House, House},
      {"The user wants Korean.</think>\n" + House, House},
      {House + "\n\nNote: \"red\" may also be \ubd89\ub2e4.", House},
      {House + "\n(Note: a literal translation.)", House},
      {House + "\n\n*Explanation*: the adjective comes last.", House},
      {House + "\n\nThis translation keeps the plain register.", House},
      {House + "\n\n\ucc38\uace0: \ud3c9\uc11c\ubb38\uc785\ub2c8\ub2e4.", House},
      {House + " (literally: the house is red)", House},
  };
  for (const auto& [Reply, Expected] : Cases)
    EXPECT_EQ(CleanLlmReply(Reply, Source, EnglishKorean), Expected) << Reply;

  // A great many tags or lines are cleaned in one pass (and compared
  // without printing them).
  std::string Tags;
  // 200000 pairs of 16 bytes make 3,200,000 bytes of tags ahead of the translation.
  for (int I = 0; I < 200000; ++I)
    Tags += "<think>x</think>";
  EXPECT_TRUE(CleanLlmReply(Tags + House + "\n\nNote: x", Source, EnglishKorean) == House);
  std::string Lines = House;
  for (int I = 0; I < 200000; ++I)
    Lines += "\nline";
  // Plain extra lines are not notes, so the whole reply comes back unchanged.
  EXPECT_TRUE(CleanLlmReply(Lines, Source, EnglishKorean) == Lines);

  // What the source itself has stays in its translation.
  const std::pair<std::string, std::string> Kept[] = {
      {"Note: the house is red.", "\ucc38\uace0: " + House},
      {"Time: 10:30", "\uc2dc\uac04: 10:30"},
      {"\"Stop!\"", "\"\uba48\ucdb0!\""},
      {"One line.\nTwo lines.", "\ud55c \uc904.\n\ub450 \uc904."},
      {"The house (red) is here.", "\uc9d1(\ube68\uac04) (or \uac00\uc625)"},
      {"A and B", "'\uac00' \uadf8\ub9ac\uace0 '\ub098'"},
      {"Translate this", "\uc774\uac83\uc744 \ubc88\uc5ed\ud558\uc138\uc694"},
  };
  // The source is passed in, so a label, quotes, line breaks, parentheses or instruction-like
  // words that the source itself has are kept in the reply.
  for (const auto& [From, Reply] : Kept)
    EXPECT_EQ(CleanLlmReply(Reply, From, EnglishKorean), Reply) << From;
}

// An installed Apertium pair first, then the relay, then the language
// model; a failing engine hands the text to the next; the answers share the
// cache.
TEST(LlmEngine, EnginesAreTriedInTheirOrder) {
  TModelServer Model;
  Model.Answer(200, ChatReply("\ubaa8\ub378").dump());
  TModelServer Relay;
  Relay.Answer(200, R"({"translatedText":"\uc911\uacc4"})");
  // The engines are tried in the order given. The relay and the model are separate TModelServer
  // instances, so their request counts show which one answered.
  TRunningServer Server(
      Engines(std::make_unique<TApertiumEngine>(), std::make_unique<TRelayEngine>(Relay.Url(), ""), Llm(Model.Url())));

  EXPECT_NE(Json(Server.Translate("en", "es", "The dog."))["translated_text"].get<std::string>().find("perro"),
            std::string::npos);
  // en→es is answered with "perro" without the relay or the model. en→ko falls through to the
  // relay.
  EXPECT_EQ(Json(Server.Translate("en", "ko", "The dog."))["translated_text"], "\uc911\uacc4");
  EXPECT_EQ(Relay.Requests().size(), 1u);
  EXPECT_TRUE(Model.Requests().empty());

  // The relay's 500 hands "The cat." to the model: the relay has now been asked twice and the
  // model once.
  Relay.Answer(500, R"({"error":"out of memory"})");
  EXPECT_EQ(Json(Server.Translate("en", "ko", "The cat."))["translated_text"], "\ubaa8\ub378");
  EXPECT_EQ(Relay.Requests().size(), 2u);
  EXPECT_EQ(Model.Requests().size(), 1u);
  // Kept: the cache answers, whichever engine made it.
  EXPECT_EQ(Json(Server.Translate("en", "ko", "The cat."))["translated_text"], "\ubaa8\ub378");
  // The total stays at 3 because the cache answered, even though the model made the entry.
  EXPECT_EQ(Relay.Requests().size() + Model.Requests().size(), 3u);

  // Both failing: the last one's status, with both reasons.
  Model.Answer(200, "{}");
  const auto Failed = Server.Translate("en", "ko", "The bird.");
  EXPECT_EQ(Failed->status, 502);
  const std::string Error = Json(Failed)["error"];
  EXPECT_NE(Error.find("relay could not translate en\u2192ko: out of memory"), std::string::npos) << Error;
  EXPECT_NE(Error.find("llm could not translate en\u2192ko"), std::string::npos) << Error;
}
