#pragma once

#include "server/ApertiumPipeline.h"
#include "server/TranslateEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

inline constexpr const char* DefaultApertiumModes = "/usr/share/apertium/modes";

// Translates through the installed Apertium pairs. A pair's pipelines start
// on its first request and are kept for the next ones: one while requests
// come one at a time, more (up to MaxPipelines) while they overlap.
class TApertiumEngine : public TTranslateEngine {
public:
  // Pairs are the plain translation modes found in ModesDir ("eng-spa.mode";
  // variants such as "spa-eng_US.mode" and debugging modes are left out).
  explicit TApertiumEngine(std::filesystem::path ModesDir = DefaultApertiumModes,
                           std::chrono::milliseconds Timeout = std::chrono::seconds(10), int MaxPipelines = 3);

  std::string Name() const override { return "apertium"; }
  std::vector<TLanguagePair> Pairs() const override;
  bool Serves(const TLanguagePair& Pair) const override;
  TTranslateResult Translate(const TLanguagePair& Pair, const std::string& Text) override;

  // The process group of the pair's first pipeline, the one requests that
  // come one at a time use; -1 when it does not run.
  pid_t PipelineProcessGroup(const TLanguagePair& Pair) const;
  // The pipelines made for the pair so far.
  int PipelineCount(const TLanguagePair& Pair) const;

private:
  // A pair's pipelines, each used by one request at a time.
  struct TPool {
    std::string Command; // the mode's pipeline in null-flush form, read once
    std::vector<std::unique_ptr<TNullFlushProcess>> Pipelines;
    std::vector<bool> Busy;
  };
  std::string ModeName(const TLanguagePair& Pair) const;
  // A free pipeline of the mode, marked busy: the first free one, else a
  // new one while there are fewer than FMaxPipelines, else the first freed
  // before Deadline. Nothing, with Error set, when none could be had.
  std::optional<std::pair<size_t, TNullFlushProcess*>>
  Acquire(const std::string& Mode, std::chrono::steady_clock::time_point Deadline, std::string& Error);
  void Release(const std::string& Mode, size_t Index);

  std::filesystem::path FModesDir;
  std::chrono::milliseconds FTimeout;
  size_t FMaxPipelines;
  // Mode file stem by pair, in the three-letter codes.
  std::map<std::pair<std::string, std::string>, std::string> FModes;
  mutable std::mutex FMutex;
  std::condition_variable FFreed;
  std::map<std::string, TPool> FPools;
  std::atomic<unsigned long long> FExchanges = 0;
};
