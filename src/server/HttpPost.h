#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// An http:// or https:// URL split into what the HTTP client takes apart.
struct THttpUrl {
  std::string Origin; // "http://host:port"
  std::string Path;   // "/v1/chat/completions", "" for none; the query stays with it
};

// Splits Url, or nothing when it is not an http:// or https:// URL with a host.
std::optional<THttpUrl> SplitHttpUrl(const std::string& Url);

// How one POST to another server ended.
struct THttpPostResult {
  enum class EOutcome {
    Answered,    // Status and Body hold the reply
    Unreachable, // no connection, or it broke before a whole reply came (Error says how)
    TimedOut,    // the whole exchange passed its deadline
    TooLarge,    // the reply's body passed the byte cap
    BadUrl,      // Error says why
  };
  EOutcome Outcome = EOutcome::Answered;
  int Status = 0;
  std::string Body;
  std::string Error;
};

// POSTs Body as JSON to Url. The deadline covers the whole exchange, a
// server that sends its reply a byte at a time included; a reply body past
// MaxReplyBytes is cut off and reported, never held whole.
THttpPostResult PostJson(const std::string& Url, const std::string& Body,
                         const std::vector<std::pair<std::string, std::string>>& Headers,
                         std::chrono::milliseconds Deadline, size_t MaxReplyBytes);
