#pragma once

#include "server/HttpPost.h"
#include "server/TranslateEngine.h"

#include <chrono>

// How korvex-server reaches a language model.
struct TLlmOptions {
  std::string Url;                            // the server, its /v1, or the full chat-completions endpoint
  std::string Model;                          // sent as "model"
  std::string Key;                            // sent as a bearer token when not empty
  std::chrono::milliseconds Deadline{90'000}; // one exchange as a whole
};

// Translates any pair through a server of the OpenAI-compatible
// chat-completions API (llama.cpp's server, Ollama, vLLM, hosted services).
class TLlmEngine : public TTranslateEngine {
public:
  explicit TLlmEngine(TLlmOptions Options);

  std::string Name() const override { return "llm"; }
  std::vector<TLanguagePair> Pairs() const override { return {}; }
  bool Serves(const TLanguagePair&) const override { return true; }
  TTranslateResult Translate(const TLanguagePair& Pair, const std::string& Text) override;

  // Where the requests go: a URL without a path gets /v1/chat/completions,
  // one whose path ends in /v1 gets /chat/completions, any other is used as
  // given.
  const std::string& Endpoint() const { return FEndpoint; }
  std::string Model() const override { return FOptions.Model; }

private:
  TLlmOptions FOptions;
  std::string FEndpoint;
  THttpConnections FConnections;
};

// The messages that ask for the translation of Text from Pair.Source to
// Pair.Target, as the chat-completions "messages" array in JSON.
std::string LlmTranslationMessages(const TLanguagePair& Pair, const std::string& Text);

// The translation in a model's reply to Source: reasoning in <think> blocks,
// a code fence, a "Translation:" label, notes and explanations after the
// translation and quotes around it are taken off. Empty when nothing is left.
std::string CleanLlmReply(const std::string& Reply, const std::string& Source, const TLanguagePair& Pair);
