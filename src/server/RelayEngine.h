#pragma once

#include "server/HttpPost.h"
#include "server/TranslateEngine.h"

#include <chrono>

// Hands every pair to a LibreTranslate-compatible server (POST {Url}/translate).
class TRelayEngine : public TTranslateEngine {
public:
  // Deadline bounds each exchange with the relay as a whole.
  TRelayEngine(std::string Url, std::string ApiKey, std::chrono::milliseconds Deadline = std::chrono::seconds(60));

  std::string Name() const override { return "relay"; }
  std::vector<TLanguagePair> Pairs() const override { return {}; }
  bool Serves(const TLanguagePair&) const override { return true; }
  TTranslateResult Translate(const TLanguagePair& Pair, const std::string& Text) override;

private:
  std::string FUrl;
  std::string FApiKey;
  std::chrono::milliseconds FDeadline;
  THttpConnections FConnections;
};
