#include "core/BackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int BackgroundNiceness = 5;

} // namespace

void RunBelowTheGuiThread() {
  // On Linux the niceness belongs to each thread, named by its id.
  const int Now = getpriority(PRIO_PROCESS, 0);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Now + BackgroundNiceness);
}
