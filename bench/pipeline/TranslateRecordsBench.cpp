#include "pipeline/TranslationJob.h"
#include "text/LoopbackServer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr auto AnswerTime = std::chrono::milliseconds(300);
constexpr int TextsPerResult = 20;

// A translation server as slow as a relay or a language model: every answer
// takes AnswerTime, however many requests it serves at once.
TLoopbackServer& SlowServer() {
  static TLoopbackServer Server(
      [](const httplib::Request& Request, httplib::Response& Response) {
        std::this_thread::sleep_for(AnswerTime);
        const auto Text = nlohmann::json::parse(Request.body).at("q").get<std::string>();
        Response.set_content(nlohmann::json{{"translated_text", "T:" + Text}}.dump(), "application/json");
      },
      32);
  return Server;
}

// Texts never sent before, so that nothing could come from a memo.
TIteratorResultList FreshRecords(int Count) {
  static int Serial = 0;
  TIteratorResultList Records;
  for (int I = 0; I < Count; ++I)
    Records.push_back({0, I * 20, 300, I * 20 + 20, QStringLiteral("Line %1 of the page").arg(++Serial), 1, 0, 0});
  return Records;
}

// Texts: how many records the result holds; Parallel: ParallelRequests. The
// counter "requests" is the time in units of one answer: 1.0 is the time of
// a single request.
void BM_TranslateRecords(benchmark::State& State) {
  const int Texts = static_cast<int>(State.range(0));
  TJobSettings Settings;
  Settings.Server = SlowServer().Url();
  Settings.ParallelRequests = static_cast<int>(State.range(1));
  const std::atomic<bool> Cancelled = false;
  double Seconds = 0;
  for (auto _ : State) {
    const TIteratorResultList Records = FreshRecords(Texts);
    const auto Start = std::chrono::steady_clock::now();
    const TJobOutcome Outcome = TranslateRecords(Records, Settings, Cancelled);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Outcome.Kind != TJobOutcome::TKind::Shown || Outcome.Records.size() != Records.size())
      State.SkipWithError("the result was not translated whole");
  }
  State.counters["requests"] =
      Seconds / static_cast<double>(State.iterations()) / std::chrono::duration<double>(AnswerTime).count();
}
BENCHMARK(BM_TranslateRecords)
    ->ArgNames({"texts", "parallel"})
    ->Args({1, 1})
    ->Args({TextsPerResult, 1})
    ->Args({TextsPerResult, 4})
    ->Args({TextsPerResult, 8})
    ->Args({TextsPerResult, 16})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
