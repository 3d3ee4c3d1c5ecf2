#include "server/ApertiumEngine.h"

#include "server/LanguageCodes.h"

#include <algorithm>
#include <regex>

namespace {

std::string PairText(const TLanguagePair& Pair) { return Pair.Source + "-" + Pair.Target; }

// A dropped word keeps the blank after it ("I have" -> " Tengo"), so the
// translation's edges get the source's white space instead of their own.
std::string MatchEdges(const std::string& Source, const std::string& Translation) {
  constexpr const char* Blanks = " \t\r\n";
  const size_t First = Translation.find_first_not_of(Blanks);
  if (First == std::string::npos)
    return Translation;
  const size_t Last = Translation.find_last_not_of(Blanks);
  const size_t SourceFirst = Source.find_first_not_of(Blanks);
  const size_t SourceLast = Source.find_last_not_of(Blanks);
  if (SourceFirst == std::string::npos)
    return Translation;
  return Source.substr(0, SourceFirst) + Translation.substr(First, Last + 1 - First) + Source.substr(SourceLast + 1);
}

} // namespace

TApertiumEngine::TApertiumEngine(std::filesystem::path ModesDir, std::chrono::milliseconds Timeout, int MaxPipelines)
    : FModesDir(std::move(ModesDir)), FTimeout(Timeout), FMaxPipelines(static_cast<size_t>(std::max(1, MaxPipelines))) {
  static const std::regex Plain("([a-z]{2,3})-([a-z]{2,3})");
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(FModesDir, Error)) {
    const auto& Path = Entry.path();
    std::smatch Match;
    const std::string Stem = Path.stem().string();
    if (Path.extension() != ".mode" || !std::regex_match(Stem, Match, Plain))
      continue;
    const std::string Source = ApertiumLanguageCode(Match[1]);
    const std::string Target = ApertiumLanguageCode(Match[2]);
    if (!Source.empty() && !Target.empty())
      FModes[{Source, Target}] = Stem;
  }
}

std::vector<TLanguagePair> TApertiumEngine::Pairs() const {
  std::vector<TLanguagePair> Result;
  for (const auto& [Pair, Mode] : FModes)
    Result.push_back({Pair.first, Pair.second});
  return Result;
}

bool TApertiumEngine::Serves(const TLanguagePair& Pair) const { return !ModeName(Pair).empty(); }

std::string TApertiumEngine::ModeName(const TLanguagePair& Pair) const {
  const auto It = FModes.find({Pair.Source, Pair.Target});
  return It == FModes.end() ? std::string() : It->second;
}

pid_t TApertiumEngine::PipelineProcessGroup(const TLanguagePair& Pair) const {
  TNullFlushProcess* First = nullptr;
  {
    std::lock_guard Lock(FMutex);
    const auto It = FPools.find(ModeName(Pair));
    if (It == FPools.end() || It->second.Pipelines.empty())
      return -1;
    First = It->second.Pipelines.front().get();
  }
  // Outside the engine's lock: this waits for an exchange under way.
  return First->ProcessGroup();
}

int TApertiumEngine::PipelineCount(const TLanguagePair& Pair) const {
  std::lock_guard Lock(FMutex);
  const auto It = FPools.find(ModeName(Pair));
  return It == FPools.end() ? 0 : static_cast<int>(It->second.Pipelines.size());
}

std::optional<std::pair<size_t, TNullFlushProcess*>>
TApertiumEngine::Acquire(const std::string& Mode, std::chrono::steady_clock::time_point Deadline, std::string& Error) {
  std::unique_lock Lock(FMutex);
  TPool& Pool = FPools[Mode];
  if (Pool.Command.empty()) {
    // apertium-wblank-mode writes the mode's pipeline with every stage in
    // null-flush mode. The plain-text stages of the apertium script do not
    // flush on NUL, so the text is put into stream form here instead.
    const auto Command = RunCommand({"apertium-wblank-mode", "-z", (FModesDir / (Mode + ".mode")).string()}, {},
                                    std::chrono::seconds(10));
    if (!Command || Command->empty()) {
      Error = "could not read the Apertium mode " + Mode + " with apertium-wblank-mode: reinstall apertium";
      return std::nullopt;
    }
    Pool.Command = *Command;
  }
  for (;;) {
    for (size_t I = 0; I < Pool.Pipelines.size(); ++I) {
      if (!Pool.Busy[I]) {
        Pool.Busy[I] = true;
        return std::pair{I, Pool.Pipelines[I].get()};
      }
    }
    if (Pool.Pipelines.size() < FMaxPipelines) {
      // $1 is the generator's option: -n leaves unknown words unmarked,
      // which reads better over the screen than Apertium's asterisks. $2,
      // the tagger's option, stays empty. It starts on its first exchange.
      Pool.Pipelines.push_back(std::make_unique<TNullFlushProcess>(
          std::vector<std::string>{"bash", "-c", Pool.Command, "korvex-apertium-" + Mode, "-n"}));
      Pool.Busy.push_back(true);
      return std::pair{Pool.Pipelines.size() - 1, Pool.Pipelines.back().get()};
    }
    if (FFreed.wait_until(Lock, Deadline) == std::cv_status::timeout &&
        std::all_of(Pool.Busy.begin(), Pool.Busy.end(), [](bool Busy) { return Busy; })) {
      Error = "the " + std::to_string(Pool.Pipelines.size()) + " Apertium pipelines " + Mode + " stayed busy for " +
              std::to_string(FTimeout.count()) + " ms";
      return std::nullopt;
    }
  }
}

void TApertiumEngine::Release(const std::string& Mode, size_t Index) {
  {
    std::lock_guard Lock(FMutex);
    FPools[Mode].Busy[Index] = false;
  }
  // Waiters of every pair share the condition.
  FFreed.notify_all();
}

TTranslateResult TApertiumEngine::Translate(const TLanguagePair& Pair, const std::string& Text) {
  const std::string Name = PairText(Pair);
  if (!Serves(Pair))
    return TTranslateResult::Failure(400, "Apertium has no pair " + Name + " installed");
  const std::string Mode = ModeName(Pair);
  std::string Error;
  const auto Lent = Acquire(Mode, std::chrono::steady_clock::now() + FTimeout, Error);
  if (!Lent)
    return TTranslateResult::Failure(503, Error);
  struct TGiveBack {
    TApertiumEngine& Engine;
    const std::string& Mode;
    size_t Index;
    ~TGiveBack() { Engine.Release(Mode, Index); }
  } GiveBack{*this, Mode, Lent->first};
  // A blank of Apertium's stream format, which every stage passes through
  // untouched; the text's own brackets are escaped, so it cannot forge it.
  const std::string Seal = "[korvex " + std::to_string(++FExchanges) + "]";
  // The whole time is the exchange's own, however long the wait for the
  // pipeline was: an exchange that overruns kills its pipeline.
  const TPipelineAnswer Answer = Lent->second->Exchange(ToApertiumStream(Text), FTimeout, Seal);
  switch (Answer.Kind) {
  case TPipelineAnswer::EKind::Answered:
    return TTranslateResult::Success(MatchEdges(Text, FromApertiumStream(Answer.Output)));
  case TPipelineAnswer::EKind::TimedOut:
    return TTranslateResult::Failure(503, "the Apertium pipeline " + Name + " did not answer within " +
                                              std::to_string(FTimeout.count()) + " ms and was stopped");
  case TPipelineAnswer::EKind::Died:
    return TTranslateResult::Failure(503, "the Apertium pipeline " + Name + " stopped while translating");
  case TPipelineAnswer::EKind::StartFailed: break;
  }
  return TTranslateResult::Failure(503, "could not start the Apertium pipeline " + Name +
                                            ": check that bash and the apertium package are installed");
}
