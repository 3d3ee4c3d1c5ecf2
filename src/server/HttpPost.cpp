#include "server/HttpPost.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

namespace {

// Stops the client's exchange once the deadline passes. The client's own
// timeouts are per read or write, so a server that drips its reply would
// otherwise hold the request as long as it likes.
class TDeadlineWatch {
public:
  TDeadlineWatch(httplib::Client& Client, std::chrono::steady_clock::time_point At)
      : FThread([this, &Client, At] {
          std::unique_lock Lock(FMutex);
          if (FWake.wait_until(Lock, At, [this] { return FDone; }))
            return;
          FFired = true;
          Lock.unlock();
          Client.stop();
        }) {}
  ~TDeadlineWatch() {
    {
      std::lock_guard Lock(FMutex);
      FDone = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TDeadlineWatch(const TDeadlineWatch&) = delete;
  TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;

  bool Fired() {
    std::lock_guard Lock(FMutex);
    return FFired;
  }

private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FDone = false;
  bool FFired = false;
  std::thread FThread; // last: it starts once the fields it reads exist
};

} // namespace

std::optional<THttpUrl> SplitHttpUrl(const std::string& Url) {
  static const std::regex UrlForm(R"((https?)(://[^/?#\s]+)([/?][^#\s]*)?)", std::regex::icase);
  std::smatch Match;
  if (!std::regex_match(Url, Match, UrlForm))
    return std::nullopt;
  std::string Scheme = Match[1];
  std::transform(Scheme.begin(), Scheme.end(), Scheme.begin(), [](unsigned char C) { return std::tolower(C); });
  return THttpUrl{Scheme + Match[2].str(), Match[3].str()};
}

THttpConnections::THttpConnections(size_t MaxIdle) : FMaxIdle(MaxIdle) {}

THttpConnections::~THttpConnections() = default;

std::unique_ptr<httplib::Client> THttpConnections::Take(const std::string& Origin, bool& Reused) {
  {
    std::lock_guard Lock(FMutex);
    for (auto It = FIdle.rbegin(); It != FIdle.rend(); ++It) {
      if (It->first == Origin) {
        auto Client = std::move(It->second);
        FIdle.erase(std::next(It).base());
        Reused = true;
        return Client;
      }
    }
  }
  Reused = false;
  auto Client = std::make_unique<httplib::Client>(Origin);
  Client->set_keep_alive(true);
  // The library writes a request's headers and body apart: with Nagle's
  // algorithm the body would wait for the server's delayed ACK.
  Client->set_tcp_nodelay(true);
  return Client;
}

void THttpConnections::GiveBack(const std::string& Origin, std::unique_ptr<httplib::Client> Client) {
  std::lock_guard Lock(FMutex);
  if (FIdle.size() < FMaxIdle)
    FIdle.emplace_back(Origin, std::move(Client));
}

THttpPostResult THttpConnections::PostJson(const std::string& Url, const std::string& Body,
                                           const std::vector<std::pair<std::string, std::string>>& Headers,
                                           std::chrono::milliseconds Deadline, size_t MaxReplyBytes) {
  using EOutcome = THttpPostResult::EOutcome;
  const auto Parts = SplitHttpUrl(Url);
  if (!Parts)
    return {EOutcome::BadUrl, 0, {}, Url + " is not an http:// or https:// URL"};
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  if (Parts->Origin.starts_with("https:"))
    return {EOutcome::BadUrl, 0, {}, "this korvex-server was built without TLS and cannot reach " + Url};
#endif
  const auto End = std::chrono::steady_clock::now() + Deadline;

  httplib::Request Request;
  Request.method = "POST";
  Request.path = Parts->Path.empty() ? "/" : Parts->Path;
  Request.body = Body;
  Request.set_header("Content-Type", "application/json");
  Request.set_header("Accept", "application/json");
  for (const auto& [Name, Value] : Headers)
    Request.set_header(Name, Value);
  std::string Reply;
  bool TooLarge = false;
  Request.content_receiver = [&](const char* Data, size_t Length, uint64_t, uint64_t) {
    if (Reply.size() + Length > MaxReplyBytes) {
      TooLarge = true;
      return false;
    }
    Reply.append(Data, Length);
    return true;
  };

  for (;;) {
    bool Reused = false;
    std::unique_ptr<httplib::Client> Client = Take(Parts->Origin, Reused);
    if (!Client->is_valid())
      return {EOutcome::BadUrl, 0, {}, "the HTTP client cannot use " + Url};
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      return {EOutcome::TimedOut, 0, {}, {}};
    // The socket's own timeouts lie past the deadline, so that the watch
    // alone ends a late exchange and it is told as one.
    const auto Beyond = Left + std::chrono::seconds(1);
    Client->set_connection_timeout(std::min<std::chrono::milliseconds>(Beyond, std::chrono::seconds(5)));
    Client->set_read_timeout(Beyond);
    Client->set_write_timeout(Beyond);
    Reply.clear();
    std::optional<httplib::Result> Result;
    bool Late = false;
    {
      TDeadlineWatch Watch(*Client, End);
      Result.emplace(Client->send(Request));
      Late = Watch.Fired();
    }
    if (TooLarge)
      return {EOutcome::TooLarge, 0, {}, {}};
    if (*Result) {
      const int Status = (*Result)->status;
      if (!Late)
        GiveBack(Parts->Origin, std::move(Client));
      return {EOutcome::Answered, Status, std::move(Reply), {}};
    }
    if (Late || std::chrono::steady_clock::now() >= End)
      return {EOutcome::TimedOut, 0, {}, {}};
    // The server may have closed a kept connection just as it was reused.
    if (Reused && Reply.empty())
      continue;
    return {EOutcome::Unreachable, 0, {}, httplib::to_string(Result->error())};
  }
}
