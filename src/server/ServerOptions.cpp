/*
 * Turns the server's command-line arguments into TServerOptions, throwing EOptionError with a
 * message for the user on anything it cannot take, and supplies the --help text. Arguments are
 * read left to right, so a repeated option keeps its last value. After the loop the language-model
 * options are checked as a group, and its key comes from the environment only when --llm-key gave
 * none.
 */
#include "server/ServerOptions.h"

#include "server/HttpPost.h"

#include <charconv>

namespace {

// The whole text must be a number within Min..Max: "12x", " 12", "+5" and "" all throw, and so
// does a number too large for int.
int ParseNumber(const std::string& Option, const std::string& Text, int Min, int Max) {
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || Value < Min || Value > Max)
    throw EOptionError(Option + " takes a number from " + std::to_string(Min) + " to " + std::to_string(Max) +
                       ", not \"" + Text + "\"");
  return Value;
}

} // namespace

TServerOptions ParseServerOptions(const std::vector<std::string>& Arguments,
                                  const std::function<const char*(const char*)>& Environment) {
  TServerOptions Options;
  // The timeout's default of 90 cannot show whether --llm-timeout was given, so this flag records
  // it.
  bool LlmTimeoutGiven = false;
  for (size_t I = 0; I < Arguments.size(); ++I) {
    std::string Option = Arguments[I];
    std::string Value;
    bool HasValue = false;
    if (const size_t Equals = Option.find('='); Option.starts_with("--") && Equals != std::string::npos) {
      Value = Option.substr(Equals + 1);
      Option.resize(Equals);
      HasValue = true;
    }
    const auto Next = [&]() -> const std::string& {
      if (!HasValue) {
        if (I + 1 >= Arguments.size())
          throw EOptionError(Option + " needs a value");
        Value = Arguments[++I];
      }
      return Value;
    };
    if (Option == "--help" || Option == "-h") {
      Options.Help = true;
    } else if (Option == "--version") {
      Options.Version = true;
    } else if (Option == "--listen") {
      const std::string& Address = Next();
      // The last colon splits, so "[::1]:5000" gives host "[::1]" and port "5000"; a leading colon
      // (":5000") leaves no host and is refused.
      const size_t Colon = Address.rfind(':');
      if (Colon == std::string::npos || Colon == 0)
        throw EOptionError("--listen takes ADDR:PORT, such as 127.0.0.1:5000, not \"" + Address + "\"");
      Options.Host = Address.substr(0, Colon);
      // Brackets are stripped for the bind: "[::1]" becomes "::1", while "[]" is kept as it is.
      if (Options.Host.size() > 2 && Options.Host.front() == '[' && Options.Host.back() == ']')
        Options.Host = Options.Host.substr(1, Options.Host.size() - 2);
      Options.Port = ParseNumber("--listen", Address.substr(Colon + 1), 0, 65535);
    } else if (Option == "--relay") {
      Options.RelayUrl = Next();
    } else if (Option == "--relay-key") {
      Options.RelayKey = Next();
    } else if (Option == "--apertium-pipelines") {
      Options.ApertiumPipelines = ParseNumber(Option, Next(), 1, 16);
    } else if (Option == "--llm") {
      Options.LlmUrl = Next();
    } else if (Option == "--llm-model") {
      Options.LlmModel = Next();
    } else if (Option == "--llm-key") {
      Options.LlmKey = Next();
    } else if (Option == "--llm-timeout") {
      Options.LlmTimeoutSeconds = ParseNumber(Option, Next(), 1, 3600);
      LlmTimeoutGiven = true;
    } else if (Option == "--ocr-lang") {
      Options.Ocr.Languages = Next();
    } else if (Option == "--ocr-workers") {
      Options.Ocr.Workers = ParseNumber(Option, Next(), 1, 64);
    } else if (Option == "--ocr-queue") {
      Options.Ocr.QueueLimit = ParseNumber(Option, Next(), 1, 4096);
    } else if (Option == "--tessdata") {
      Options.Ocr.DataPath = Next();
    } else {
      // The argument is quoted as given, including any "=value".
      throw EOptionError("unknown option \"" + Arguments[I] + "\" (see --help)");
    }
  }
  // Language-model options without --llm are refused rather than silently ignored.
  if (Options.LlmUrl.empty() && (!Options.LlmModel.empty() || !Options.LlmKey.empty() || LlmTimeoutGiven))
    throw EOptionError("--llm-model, --llm-key and --llm-timeout need --llm URL");
  if (!Options.LlmUrl.empty()) {
    if (!SplitHttpUrl(Options.LlmUrl))
      throw EOptionError("--llm takes an http:// or https:// URL, not \"" + Options.LlmUrl + "\"");
    if (Options.LlmModel.empty())
      throw EOptionError("--llm needs --llm-model NAME, the model the server is to run (any name for llama.cpp's "
                         "server, which runs the one it loaded)");
    // A key on the command line wins; the environment is read only when --llm is given and
    // --llm-key is not.
    if (Options.LlmKey.empty())
      if (const char* Key = Environment(LlmKeyVariable))
        Options.LlmKey = Key;
  }
  return Options;
}

std::string ServerHelpText() {
  return R"(Usage: korvex-server [OPTION]...
Serves Korvex's translation (POST /translate) and OCR (POST /ocr) requests.

  --listen ADDR:PORT   address to listen on (default 127.0.0.1:5000); only the
                       loopback address unless another is given here
  --apertium-pipelines N
                       Apertium pipelines per pair for requests that overlap
                       (default 3; each holds about 200 MB for en-es)
  --relay URL          LibreTranslate-compatible server for the pairs no
                       installed Apertium pair serves (POST URL/translate)
  --relay-key KEY      api_key sent to the relay
  --llm URL            server of a language model with the OpenAI-compatible
                       chat-completions API, for the pairs neither Apertium
                       nor the relay translates: its address (then
                       URL/v1/chat/completions is used), its /v1 path, or the
                       full endpoint
  --llm-model NAME     the model it is asked for (needed with --llm)
  --llm-key KEY        its API key, sent as a bearer token; better set
                       KORVEX_LLM_KEY in the environment, which the process
                       list does not show
  --llm-timeout SECONDS
                       how long one exchange with it may take (default 90;
                       a model on a slow processor may need more)
  --ocr-lang LANGS     Tesseract languages for /ocr, such as eng+deu (default eng)
  --ocr-workers N      OCR requests recognised at the same time (default 2)
  --ocr-queue N        OCR requests waiting at most (default 8)
  --tessdata DIR       folder of the Tesseract trained data
  --version            print the version and exit
  --help               print this text and exit

A pair is translated by an installed Apertium pair, else by the relay, else
by the language model; when one fails the next is tried.
GET /health lists the engines and language pairs served.
)";
}
