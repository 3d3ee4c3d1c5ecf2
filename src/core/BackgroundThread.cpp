#include "core/BackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Two steps keep the GUI thread's stalls as short as five did, measured,
// while the work keeps about two thirds of a busy core's share beside
// other programs (five left it a third).
constexpr int BackgroundNiceness = 2;

} // namespace

void RunBelowTheGuiThread() {
  // On Linux the niceness belongs to each thread, named by its id.
  const int Now = getpriority(PRIO_PROCESS, 0);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Now + BackgroundNiceness);
}
