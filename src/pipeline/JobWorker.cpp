#include "pipeline/JobWorker.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// How much less the work's threads weigh than the GUI thread, as nice
// steps: with recognition on every core, the GUI thread still gets the
// processor as soon as it wakes, so the window never lags behind its events.
// Threads the work starts inherit it.
constexpr int WorkerNiceness = 5;

void YieldToTheGuiThread() {
  // On Linux the niceness is each thread's own; failure leaves the work at
  // the GUI thread's priority, which is only less smooth.
  const int Now = getpriority(PRIO_PROCESS, 0);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Now + WorkerNiceness);
}

} // namespace

TJobWorker::TJobWorker() : FThread([this] { Run(); }) {}

TJobWorker::~TJobWorker() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
    FQueue.clear();
  }
  FWake.notify_all();
  FThread.join();
}

void TJobWorker::Post(std::function<void()> Work) {
  {
    std::lock_guard Guard(FLock);
    FQueue.push_back(std::move(Work));
  }
  FWake.notify_one();
}

void TJobWorker::Run() {
  YieldToTheGuiThread();
  for (;;) {
    std::function<void()> Work;
    {
      std::unique_lock Guard(FLock);
      FWake.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
      if (FStopping)
        return;
      Work = std::move(FQueue.front());
      FQueue.pop_front();
    }
    Work();
  }
}
