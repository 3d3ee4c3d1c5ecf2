#include "pipeline/TranslationJob.h"
#include "text/LoopbackServer.h"
#include "text/RESTApi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A translation server whose answer depends on the text:
// - "wait:N:x" answers after N ms, "hang:x" only when the test ends (or after
//   thirty seconds): both count as in flight while they wait;
// - then, by what follows the last colon: "refuse" is refused the way a
//   server without an engine for the pair does, "garbage" gets a 200 reply
//   that is not JSON, "empty" an empty translation; any other text is
//   translated as "T:" and the text.
class TScriptedServer {
public:
  std::atomic<int> InFlight = 0;
  std::atomic<int> MaxInFlight = 0;

  ~TScriptedServer() { FRelease = true; }

  QString Url() const { return FServer.Url(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> Sent;
    for (const auto& Request : FServer.Requests())
      Sent.push_back(nlohmann::json::parse(Request.Body).at("q").get<std::string>());
    return Sent;
  }
  std::size_t Sent() const { return FServer.Requests().size(); }

private:
  void Answer(const httplib::Request& Request, httplib::Response& Response) {
    const auto Text = nlohmann::json::parse(Request.body).at("q").get<std::string>();
    const int Now = ++InFlight;
    for (int Seen = MaxInFlight; Now > Seen && !MaxInFlight.compare_exchange_weak(Seen, Now);) {
    }
    auto Until = TClock::now();
    if (Text.rfind("wait:", 0) == 0)
      Until += std::chrono::milliseconds(std::stoi(Text.substr(5)));
    else if (Text.rfind("hang:", 0) == 0)
      Until += 30s;
    while (TClock::now() < Until && !FRelease)
      std::this_thread::sleep_for(5ms);
    --InFlight;
    const std::string Name = Text.substr(Text.rfind(':') + 1);
    if (Name == "refuse") {
      Response.status = 400;
      Response.set_content(R"({"error":"no translation engine for en→ko"})", "application/json");
    } else if (Name == "garbage") {
      Response.set_content("not json", "application/json");
    } else {
      const std::string Translation = Name == "empty" ? "" : "T:" + Text;
      Response.set_content(nlohmann::json{{"translated_text", Translation}}.dump(), "application/json");
    }
  }

  std::atomic<bool> FRelease = false;
  // Enough threads that the server never queues what the client sends.
  TLoopbackServer FServer{
      [this](const httplib::Request& Request, httplib::Response& Response) { Answer(Request, Response); }, 24};
};

TIteratorResultList Records(const std::vector<std::string>& Texts) {
  TIteratorResultList List;
  for (const std::string& Text : Texts) {
    const int32_t Top = int32_t(List.size()) * 20;
    List.push_back({0, Top, 100, Top + 20, QString::fromStdString(Text), 1, 0, 0});
  }
  return List;
}

std::vector<std::string> Texts(const TIteratorResultList& List) {
  std::vector<std::string> Result;
  for (const TIteratorResult& Record : List)
    Result.push_back(Record.Text.toStdString());
  return Result;
}

// Records keep their places: only the text changes.
void ExpectSamePlaces(const TIteratorResultList& Shown, const TIteratorResultList& Sent) {
  for (const TIteratorResult& Record : Shown) {
    const auto Same = std::find_if(Sent.begin(), Sent.end(), [&](const TIteratorResult& Original) {
      return Original.Top == Record.Top && "T:" + Original.Text == Record.Text;
    });
    EXPECT_NE(Same, Sent.end()) << Record.Text.toStdString();
  }
}

TJobSettings SettingsFor(const TScriptedServer& Server, int Parallel) {
  TJobSettings Settings;
  Settings.Server = Server.Url();
  Settings.ParallelRequests = Parallel;
  return Settings;
}

long long MsSince(TClock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
}

TEST(TranslateRecords, AnswersComeBackInRecordOrderWithAtMostTheSettingsRequestsInFlight) {
  struct TCase {
    int Parallel;
    int Texts;
    int MaxInFlight;
  };
  const TCase Cases[] = {{1, 6, 1}, {2, 6, 2}, {4, 8, 4}, {0, 3, 1}, {40, 20, 16}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Parallel);
    TScriptedServer Server;
    // Later texts answer sooner, so answers arrive out of order.
    std::vector<std::string> Sent;
    for (int I = 0; I < Case.Texts; ++I)
      Sent.push_back("wait:" + std::to_string(60 + (Case.Texts - I) * 10) + ":" + std::to_string(I));
    const std::atomic<bool> Cancelled = false;
    const TJobOutcome Outcome = TranslateRecords(Records(Sent), SettingsFor(Server, Case.Parallel), Cancelled);
    ASSERT_EQ(Outcome.Kind, TJobOutcome::TKind::Shown) << Outcome.Error.toStdString();
    std::vector<std::string> Expected;
    for (const std::string& Text : Sent)
      Expected.push_back("T:" + Text);
    EXPECT_EQ(Texts(Outcome.Records), Expected);
    ExpectSamePlaces(Outcome.Records, Records(Sent));
    EXPECT_EQ(Server.MaxInFlight, Case.MaxInFlight);
    EXPECT_EQ(Server.Sent(), Sent.size());
  }
}

// A failure of one text ends the others: those in flight are given up
// rather than waited out, and no text after them is sent.
TEST(TranslateRecords, AFailureOfOneTextEndsTheRestAtOnce) {
  struct TCase {
    const char* Failing;
    const char* Message; // a part of it
  };
  const TCase Cases[] = {
      {"refuse", "no translation engine for en→ko"},
      {"garbage", "번역 요청 중 에러가 발생했습니다."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Failing);
    TScriptedServer Server;
    const std::atomic<bool> Cancelled = false;
    // The failing answer comes once the two hanging texts are at the server.
    const auto List = Records({"hang:a", "hang:b", std::string("wait:300:") + Case.Failing, "c", "d"});
    const auto Start = TClock::now();
    TJobOutcome Outcome;
    try {
      Outcome = TranslateRecords(List, SettingsFor(Server, 3), Cancelled);
    } catch (const EServerError& Error) {
      Outcome = {TJobOutcome::TKind::Failed, {}, QString::fromUtf8(Error.what()), {}};
    }
    EXPECT_LT(MsSince(Start), 2000) << "the requests in flight were waited out";
    EXPECT_EQ(Outcome.Kind, TJobOutcome::TKind::Failed);
    EXPECT_TRUE(Outcome.Records.empty());
    EXPECT_TRUE(Outcome.Error.contains(QString::fromUtf8(Case.Message))) << Outcome.Error.toStdString();
    const auto Sent = Server.Texts();
    EXPECT_EQ(std::count(Sent.begin(), Sent.end(), "c") + std::count(Sent.begin(), Sent.end(), "d"), 0);
  }
}

TEST(TranslateRecords, CancellationEndsEveryRequestInFlightAtOnce) {
  for (int Parallel : {1, 4}) {
    SCOPED_TRACE(Parallel);
    TScriptedServer Server;
    std::atomic<bool> Cancelled = false;
    const auto List = Records({"hang:a", "hang:b", "hang:c", "hang:d", "e"});
    TClock::time_point CancelledAt;
    std::thread Canceller([&] {
      while (Server.InFlight < Parallel)
        std::this_thread::sleep_for(5ms);
      CancelledAt = TClock::now();
      Cancelled = true;
    });
    const TJobOutcome Outcome = TranslateRecords(List, SettingsFor(Server, Parallel), Cancelled);
    Canceller.join();
    EXPECT_LT(MsSince(CancelledAt), 1000);
    EXPECT_EQ(Outcome.Kind, TJobOutcome::TKind::Cancelled);
    EXPECT_TRUE(Outcome.Records.empty());
    EXPECT_EQ(Server.Sent(), std::size_t(Parallel)) << "nothing is sent once cancelled";
  }
}

// Every record answered by the deadline is shown, not only those before the
// first one that is late: each stands over its own place.
TEST(TranslateRecords, PastTheDeadlineEveryRecordAnsweredIsShownAndTheMessageSaysHowMany) {
  struct TCase {
    std::vector<std::string> Texts;
    int Parallel;
    TJobOutcome::TKind Kind;
    std::vector<std::string> Shown;
    const char* Message;
  };
  const TCase Cases[] = {
      {{"a", "hang:x", "b", "c"}, 2, TJobOutcome::TKind::Shown, {"T:a", "T:b", "T:c"}, "4개 중 3개만"},
      {{"a", "b", "hang:x", "hang:y"}, 1, TJobOutcome::TKind::Shown, {"T:a", "T:b"}, "4개 중 2개만"},
      {{"hang:x", "hang:y"}, 4, TJobOutcome::TKind::Failed, {}, "2개 중 0개만"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    TScriptedServer Server;
    TJobSettings Settings = SettingsFor(Server, Case.Parallel);
    Settings.Deadline = 700ms;
    const std::atomic<bool> Cancelled = false;
    const auto Start = TClock::now();
    const TJobOutcome Outcome = TranslateRecords(Records(Case.Texts), Settings, Cancelled);
    const long long Took = MsSince(Start);
    EXPECT_GE(Took, 700);
    EXPECT_LT(Took, 2500);
    EXPECT_EQ(Outcome.Kind, Case.Kind);
    EXPECT_EQ(Texts(Outcome.Records), Case.Shown);
    ExpectSamePlaces(Outcome.Records, Records(Case.Texts));
    EXPECT_TRUE(Outcome.Error.contains(QString::fromUtf8(Case.Message))) << Outcome.Error.toStdString();
  }
}

TEST(TranslateRecords, TextsInTheMemoAndRepeatedTextsSendNoRequest) {
  TScriptedServer Server;
  TJobSettings Settings = SettingsFor(Server, 4);
  Settings.Memo = std::make_shared<TTranslationMemo>();
  Settings.OCRResult = true;
  const std::atomic<bool> Cancelled = false;
  struct TStep {
    const char* Name;
    std::vector<std::string> Texts;
    const char* TargetLanguage;
    std::vector<std::string> Sent; // in any order
  };
  const TStep Steps[] = {
      {"a repeated text is sent once; a blank one never", {"a", "b", "a", "  "}, "ko", {"a", "b"}},
      {"only the new text is sent", {"b", "c", "a"}, "ko", {"c"}},
      {"another pair is another entry", {"a"}, "es", {"a"}},
      // Nothing is kept of an empty answer; the failure comes from the
      // server each time.
      {"an empty answer is asked again", {"empty", "a"}, "ko", {"empty"}},
      {"and again", {"empty"}, "ko", {"empty"}},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Settings.TargetLanguage = QString::fromUtf8(Step.TargetLanguage);
    const std::size_t Before = Server.Sent();
    const TJobOutcome Outcome = TranslateRecords(Records(Step.Texts), Settings, Cancelled);
    ASSERT_EQ(Outcome.Kind, TJobOutcome::TKind::Shown) << Outcome.Error.toStdString();
    std::vector<std::string> Expected;
    for (const std::string& Text : Step.Texts) {
      const std::string Translation = Text == "empty" ? "" : Text == "  " ? "" : "T:" + Text;
      Expected.push_back(Text + "\x02" + Translation);
    }
    EXPECT_EQ(Texts(Outcome.Records), Expected);
    auto Sent = Server.Texts();
    Sent.erase(Sent.begin(), Sent.begin() + std::ptrdiff_t(Before));
    std::sort(Sent.begin(), Sent.end());
    EXPECT_EQ(Sent, Step.Sent);
  }

  // A failure keeps nothing: the failed text is sent again.
  for (int Round = 0; Round < 2; ++Round) {
    const std::size_t Before = Server.Sent();
    EXPECT_EQ(TranslateRecords(Records({"garbage"}), Settings, Cancelled).Kind, TJobOutcome::TKind::Failed);
    EXPECT_EQ(Server.Sent(), Before + 1);
  }
}

} // namespace
