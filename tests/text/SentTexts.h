#pragma once

#include "text/LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The texts ("q") of the translation requests Server received from the
// First-th on, sorted: the texts of a result go out side by side, so the
// server sees them in any order.
inline std::vector<std::string> SentTexts(const TLoopbackServer& Server, std::size_t First = 0) {
  const std::vector<TLoopbackServer::TRequest> Requests = Server.Requests();
  std::vector<std::string> Texts;
  for (std::size_t I = First; I < Requests.size(); ++I)
    Texts.push_back(nlohmann::json::parse(Requests[I].Body).value("q", std::string()));
  std::sort(Texts.begin(), Texts.end());
  return Texts;
}
