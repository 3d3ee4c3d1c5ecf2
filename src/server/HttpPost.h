#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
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

namespace httplib {
class Client;
}

// Connections to other servers, kept open between exchanges so that a
// request pays for no new connection (nor TLS handshake), and a burst of
// requests does not overrun a server's short listen queue. Few are kept:
// some servers (llama.cpp's among them) hold a thread for each open
// connection. Thread-safe; each exchange has a connection of its own.
class THttpConnections {
public:
  explicit THttpConnections(size_t MaxIdle = 4);
  ~THttpConnections();
  THttpConnections(const THttpConnections&) = delete;
  THttpConnections& operator=(const THttpConnections&) = delete;

  // POSTs Body as JSON to Url. The deadline covers the whole exchange, a
  // server that sends its reply a byte at a time included; a reply body
  // past MaxReplyBytes is cut off and reported, never held whole. A kept
  // connection the server closed meanwhile is replaced once.
  THttpPostResult PostJson(const std::string& Url, const std::string& Body,
                           const std::vector<std::pair<std::string, std::string>>& Headers,
                           std::chrono::milliseconds Deadline, size_t MaxReplyBytes);

private:
  std::unique_ptr<httplib::Client> Take(const std::string& Origin, bool& Reused);
  void GiveBack(const std::string& Origin, std::unique_ptr<httplib::Client> Client);

  const size_t FMaxIdle;
  std::mutex FMutex;
  std::vector<std::pair<std::string, std::unique_ptr<httplib::Client>>> FIdle;
};
