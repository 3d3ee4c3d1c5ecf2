#pragma once

#include "platform/Platform.h"

#include <QString>

#include <memory>

// The desktop Korvex runs on, as chosen at start (CreateDesktopPlatform).
struct TDesktopConnection {
  // nullptr with Error set when no desktop can be reached.
  std::unique_ptr<TPlatform> Platform;
  QString Error;
  // A Wayland session: WAYLAND_DISPLAY is set.
  bool WaylandSession = false;
  // The screen is copied through the Wayland compositor (the wlroots screen
  // copy), or through the Screenshot portal; otherwise, in a Wayland
  // session, through XWayland, which copies nothing but black.
  bool CompositorCopy = false;
  bool PortalCopy = false;
  // In a Wayland session without a copy through the compositor: why not.
  QString WhyXWayland;
  // In a Wayland session: the compositor says where the pointer is over
  // any window (FindCursor), not only over X11 windows.
  bool PointerAnywhere = false;
};

// In a Wayland session whose compositor can copy the screen for Korvex, the
// Wayland desktop (X11 through XWayland for windows and input, the
// compositor for screen copies), else where the session bus offers the
// Screenshot portal, the Wayland desktop with the portal's copies;
// otherwise the X11 desktop. KORVEX_PLATFORM=x11 in the environment asks
// for the X11 desktop always, KORVEX_PLATFORM=portal for the portal where
// it is offered. Needs the Qt application (the portal is asked on D-Bus).
TDesktopConnection CreateDesktopPlatform();
