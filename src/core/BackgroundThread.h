#pragma once

// Makes the calling thread weigh less than the GUI thread: two nice steps
// below the thread's own. With recognition on every core the GUI thread
// still gets the processor as soon as it wakes, so the window never lags
// behind its events. Threads the caller starts afterwards inherit it. A
// failure leaves the thread as it was, which is only less smooth.
void RunBelowTheGuiThread();
