#include "server/TranslateService.h"

#include "server/LanguageCodes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

std::string Dump(const nlohmann::json& Value) {
  return Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Arrow(const std::string& Source, const std::string& Target) { return Source + "\u2192" + Target; }

bool IsBlank(const std::string& Text) { return Text.find_first_not_of(" \t\r\n") == std::string::npos; }

// ASCII letters and digits, or any character beyond ASCII.
bool HasLetters(const std::string& Text) {
  return std::any_of(Text.begin(), Text.end(), [](char C) {
    return static_cast<unsigned char>(C) >= 0x80 || std::isalnum(static_cast<unsigned char>(C));
  });
}

} // namespace

TServerReply ErrorReply(int Status, const std::string& Message) {
  return {Status, Dump(nlohmann::json{{"error", Message}})};
}

TTranslateService::TTranslateService(std::vector<std::unique_ptr<TTranslateEngine>> Engines, size_t CacheBytes)
    : FEngines(std::move(Engines)), FCache(CacheBytes) {}

TServerReply TTranslateService::Translate(const std::string& Body) {
  if (Body.empty())
    return ErrorReply(400, "empty request body: send a JSON object with \"sl\", \"tl\" and \"q\"");
  if (!IsValidUtf8(Body))
    return ErrorReply(400, "the request body is not valid UTF-8");
  const auto Request = nlohmann::json::parse(Body, nullptr, false);
  if (Request.is_discarded() || !Request.is_object())
    return ErrorReply(400, "the request body is not a JSON object: send {\"sl\", \"tl\", \"hn\", \"q\"}");
  for (const char* Member : {"sl", "tl", "q"}) {
    if (!Request.contains(Member) || !Request[Member].is_string())
      return ErrorReply(400, std::string("the request needs \"") + Member + "\" as a JSON string");
  }
  if (Request.contains("hn") && !Request["hn"].is_string())
    return ErrorReply(400, "\"hn\" must be a JSON string when given");
  const auto& Text = Request["q"].get_ref<const std::string&>();
  const auto& sl = Request["sl"].get_ref<const std::string&>();
  const auto& tl = Request["tl"].get_ref<const std::string&>();
  if (Text.size() > MaxTextBytes)
    return ErrorReply(413, "the text is " + std::to_string(Text.size()) + " bytes long; at most " +
                               std::to_string(MaxTextBytes) + " bytes are translated per request");

  const TLanguagePair Pair{ApertiumLanguageCode(sl), ApertiumLanguageCode(tl)};
  if (Pair.Source.empty() || Pair.Target.empty())
    return ErrorReply(400, "unknown language code in " + Arrow(sl, tl) +
                               ": use two-letter codes such as \"en\" or Apertium's three-letter codes");
  if (Text.empty())
    return {200, Dump(nlohmann::json{{"translated_text", ""}})};

  const std::string Key = Pair.Source + '\0' + Pair.Target + '\0' + Text;
  if (auto Cached = FCache.Find(Key))
    return {200, Dump(nlohmann::json{{"translated_text", std::move(*Cached)}})};

  // The engines that serve the pair are tried in their order: a failure
  // hands the text to the next one. The answer to a text none could
  // translate has the last one's status and every one's reason.
  int FailedStatus = 0;
  std::string Failures;
  for (const auto& Engine : FEngines) {
    if (!Engine->Serves(Pair))
      continue;
    TTranslateResult Result = Engine->Translate(Pair, Text);
    // A text with letters never translates to nothing; such an answer is an
    // engine's failure, shown as one and not kept.
    if (Result.Ok() && IsBlank(Result.Text) && HasLetters(Text))
      Result = TTranslateResult::Failure(502, "it gave an empty translation");
    if (!Result.Ok()) {
      FailedStatus = Result.Status;
      Failures += (Failures.empty() ? "" : "; ") + Engine->Name() + " could not translate " + Arrow(sl, tl) + ": " +
                  Result.Error;
      continue;
    }
    FCache.Insert(Key, Result.Text);
    return {200, Dump(nlohmann::json{{"translated_text", std::move(Result.Text)}})};
  }
  if (FailedStatus != 0)
    return ErrorReply(FailedStatus, Failures);
  return ErrorReply(400, NoEngineMessage(Pair, sl, tl));
}

std::string TTranslateService::NoEngineMessage(const TLanguagePair& Pair, const std::string& sl,
                                               const std::string& tl) const {
  // Korvex shows this to its user as it comes, so it is in Korean.
  std::string Message = Arrow(sl, tl) +
                        " 번역을 맡을 엔진이 없습니다. 다음 중 하나로 해결하십시오: 번역 중계 서버를 지정해 "
                        "korvex-server 시작하기(--relay URL, LibreTranslate 호환), 언어 모델 서버를 지정해 "
                        "시작하기(--llm URL --llm-model 이름, OpenAI 호환 API), 설정에서 다른 대상 언어 고르기.";
  // The targets this source language can have instead.
  std::string Served;
  for (const auto& Engine : FEngines) {
    for (const auto& Other : Engine->Pairs()) {
      if (Other.Source == Pair.Source)
        Served +=
            (Served.empty() ? "" : ", ") + Arrow(ShortLanguageCode(Other.Source), ShortLanguageCode(Other.Target));
    }
  }
  if (!Served.empty())
    Message += " 이 서버에서 번역할 수 있는 쌍: " + Served + ".";
  return Message;
}

TServerReply TTranslateService::Health(bool OcrAvailable) const {
  // The pairs in the engines' order: the first entry that matches a pair,
  // exactly or by "*", names the engine that translates it.
  nlohmann::json Engines = nlohmann::json::array();
  nlohmann::json Pairs = nlohmann::json::array();
  // The engine for a pair no entry names, null when such a pair is refused.
  nlohmann::json OtherPairs;
  for (const auto& Engine : FEngines) {
    Engines.push_back(Engine->Name());
    const auto Served = Engine->Pairs();
    for (const auto& Pair : Served)
      Pairs.push_back(
          {{"sl", ShortLanguageCode(Pair.Source)}, {"tl", ShortLanguageCode(Pair.Target)}, {"engine", Engine->Name()}});
    if (Served.empty()) {
      nlohmann::json Any{{"sl", "*"}, {"tl", "*"}, {"engine", Engine->Name()}};
      if (const std::string Model = Engine->Model(); !Model.empty())
        Any["model"] = Model;
      Pairs.push_back(std::move(Any));
      if (OtherPairs.is_null())
        OtherPairs = Engine->Name();
    }
  }
  return {200, Dump(nlohmann::json{
                   {"engines", Engines}, {"pairs", Pairs}, {"other_pairs", OtherPairs}, {"ocr", OcrAvailable}})};
}
