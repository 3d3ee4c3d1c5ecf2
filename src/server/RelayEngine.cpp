/*
 * Sends one text per call to a LibreTranslate-compatible server as a JSON POST to the configured
 * URL plus "/translate", and turns the exchange into a TTranslateResult. The constructor trims the
 * URL; Translate maps each transport outcome to a 502 or 504 failure, then reads "translatedText"
 * or the server's own "error" from the reply. Every request goes through the one THttpConnections
 * member the engine holds.
 */
#include "server/RelayEngine.h"

#include "server/HttpPost.h"
#include "server/LanguageCodes.h"

#include <nlohmann/json.hpp>

namespace {

// A LibreTranslate answer holds the translation and little else; a reply
// larger than this is not one.
constexpr size_t MaxReplyBytes = size_t{4} << 20;

} // namespace

TRelayEngine::TRelayEngine(std::string Url, std::string ApiKey, std::chrono::milliseconds Deadline)
    : FUrl(std::move(Url)), FApiKey(std::move(ApiKey)), FDeadline(Deadline) {
  while (!FUrl.empty() && FUrl.back() == '/')
    FUrl.pop_back();
}

TTranslateResult TRelayEngine::Translate(const TLanguagePair& Pair, const std::string& Text) {
  // The URL is checked on each call, not in the constructor, so a bad --relay value fails each
  // request with 502 instead of stopping the server.
  if (!SplitHttpUrl(FUrl))
    return TTranslateResult::Failure(502, "the --relay URL " + FUrl + " is not an http:// or https:// URL");
  // LibreTranslate knows languages by their two-letter codes.
  nlohmann::json Request{{"q", Text},
                         {"source", ShortLanguageCode(Pair.Source)},
                         {"target", ShortLanguageCode(Pair.Target)},
                         {"format", "text"}};
  if (!FApiKey.empty())
    Request["api_key"] = FApiKey;
  // The replace handler puts a replacement character for invalid UTF-8 in Text rather than letting
  // dump throw.
  const THttpPostResult Reply =
      FConnections.PostJson(FUrl + "/translate", Request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                            {}, FDeadline, MaxReplyBytes);
  using EOutcome = THttpPostResult::EOutcome;
  switch (Reply.Outcome) {
  case EOutcome::Answered: break;
  case EOutcome::Unreachable:
    return TTranslateResult::Failure(502, "the translation relay at " + FUrl + " is unreachable (" + Reply.Error + ")");
  case EOutcome::TimedOut:
    // Whole seconds, truncated: a deadline of 1500 ms reads "1 s".
    return TTranslateResult::Failure(504, "the translation relay at " + FUrl + " did not answer within " +
                                              std::to_string(FDeadline.count() / 1000) + " s");
  case EOutcome::TooLarge:
    return TTranslateResult::Failure(502, "the translation relay at " + FUrl + " sent a reply larger than " +
                                              std::to_string(MaxReplyBytes >> 20) + " MiB");
  case EOutcome::BadUrl: return TTranslateResult::Failure(502, "the --relay URL cannot be used: " + Reply.Error);
  }
  // With exceptions off, a body that is not JSON parses to a discarded value, which fails every
  // is_object test below and ends in the last failure.
  const auto Body = nlohmann::json::parse(Reply.Body, nullptr, false);
  if (Reply.Status == 200 && Body.is_object() && Body.contains("translatedText") && Body["translatedText"].is_string())
    return TTranslateResult::Success(Body["translatedText"].get<std::string>());
  if (Body.is_object() && Body.contains("error") && Body["error"].is_string()) {
    // The relay's status is kept only when it is an HTTP error; a 200 carrying "error" becomes 502
    // so the result is not Ok.
    const int Status = Reply.Status >= 400 && Reply.Status <= 599 ? Reply.Status : 502;
    return TTranslateResult::Failure(Status, Body["error"].get<std::string>());
  }
  return TTranslateResult::Failure(502, "the translation relay at " + FUrl + " answered status " +
                                            std::to_string(Reply.Status) + " without \"translatedText\"");
}
