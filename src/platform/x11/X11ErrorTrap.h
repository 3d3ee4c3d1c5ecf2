#pragma once

// Only for the x11 layer's .cpp files: it brings in Xlib.
#include <X11/Xlib.h>

#include <atomic>

// Catches X errors of the calls made on this thread while it lives, instead
// of letting Xlib's default handler end the process (or Qt's log them).
// Xlib's handler is process-wide, and screen copies run on a worker while
// hotkeys are grabbed on the GUI thread, so the handler stays installed and
// looks at the calling thread's own state: Xlib runs it on the thread whose
// call received the error. Errors of threads without a trap go to the
// handler that was there before. Follow the calls with XSync so their
// errors arrive in time.
class TXErrorTrap {
public:
  TXErrorTrap() {
    const XErrorHandler Old = XSetErrorHandler(&Handler);
    if (Old != &Handler)
      FPrevious = Old;
    ++FDepth;
    Failed = false;
    LastError = 0;
  }
  ~TXErrorTrap() { --FDepth; }
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;

  // Whether a call on this thread failed since the trap began.
  static inline thread_local bool Failed = false;
  // The error code of the last error caught (BadAccess, BadValue, ...).
  static inline thread_local int LastError = 0;

private:
  static int Handler(Display* Dpy, XErrorEvent* Error) {
    if (FDepth > 0) {
      Failed = true;
      LastError = Error->error_code;
      return 0;
    }
    const XErrorHandler Previous = FPrevious;
    return Previous ? Previous(Dpy, Error) : 0;
  }
  static inline thread_local int FDepth = 0;
  static inline std::atomic<XErrorHandler> FPrevious = nullptr;
};
