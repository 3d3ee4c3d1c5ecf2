/*
 * Runs a full server inside the test process. The constructor binds loopback on port 0 so the
 * system picks a free port, runs Listen on its own thread, and returns once the server reports
 * running. Each helper then sends a request to that port with a new client, and the destructor
 * stops the server and joins the thread. FService is declared before FServer, so it is built first
 * and outlives the server it is handed to.
 */
#pragma once

#include "server/KorvexServer.h"
#include "server/TranslateService.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// korvex-server in this process on a free loopback port.
class TRunningServer {
public:
  explicit TRunningServer(std::vector<std::unique_ptr<TTranslateEngine>> Engines, TServerLimits Limits = {})
      : FService(std::move(Engines)), FServer(FService, {}, Limits) {
    // Bind returns the chosen port, or 0 or less when binding failed.
    FPort = FServer.Bind("127.0.0.1", 0);
    if (FPort <= 0)
      throw std::runtime_error("korvex-server could not bind");
    FThread = std::thread([this] { FServer.Listen(); });
    // Spins until the server is listening, so a test's first request cannot arrive before it
    // accepts.
    while (!FServer.IsRunning())
      std::this_thread::yield();
  }
  ~TRunningServer() {
    // Stop comes before join so that Listen can return and the join can end.
    FServer.Stop();
    FThread.join();
  }

  httplib::Result Post(const std::string& Body, const std::string& Path = "/translate",
                       const std::string& ContentType = "application/json") {
    httplib::Client Client("127.0.0.1", FPort);
    Client.set_read_timeout(30);
    return Client.Post(Path, Body, ContentType);
  }
  httplib::Result Get(const std::string& Path) {
    httplib::Client Client("127.0.0.1", FPort);
    return Client.Get(Path);
  }
  httplib::Result Translate(const std::string& sl, const std::string& tl, const std::string& q) {
    return Post(nlohmann::json{{"sl", sl}, {"tl", tl}, {"hn", "N"}, {"q", q}}.dump());
  }
  int Port() const { return FPort; }

private:
  TTranslateService FService;
  TKorvexServer FServer;
  int FPort = 0;
  std::thread FThread;
};

inline nlohmann::json Json(const httplib::Result& Reply) { return nlohmann::json::parse(Reply->body); }

// The engines of a service, in the order it tries them.
template <class... TEngine> std::vector<std::unique_ptr<TTranslateEngine>> Engines(std::unique_ptr<TEngine>... List) {
  std::vector<std::unique_ptr<TTranslateEngine>> Result;
  (Result.push_back(std::move(List)), ...);
  return Result;
}
