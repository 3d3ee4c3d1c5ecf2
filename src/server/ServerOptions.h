#pragma once

#include "server/OcrService.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct TServerOptions {
  std::string Host = "127.0.0.1";
  int Port = 5000;
  std::string RelayUrl;
  std::string RelayKey;
  int ApertiumPipelines = 3; // per pair, for requests that overlap
  std::string LlmUrl;
  std::string LlmModel;
  std::string LlmKey;         // --llm-key, else the environment's KORVEX_LLM_KEY
  int LlmTimeoutSeconds = 90; // one exchange with the language model as a whole
  TOcrOptions Ocr;            // how /ocr recognises
  bool Help = false;
  bool Version = false;
};

// The command line was not understood; what() says why.
class EOptionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The environment variable that holds the language model's key, which
// would show in the process list as an argument.
inline constexpr const char* LlmKeyVariable = "KORVEX_LLM_KEY";

// Environment looks up a variable, null when unset.
TServerOptions ParseServerOptions(
    const std::vector<std::string>& Arguments,
    const std::function<const char*(const char*)>& Environment = [](const char* Name) -> const char* {
      return std::getenv(Name);
    });
std::string ServerHelpText();
