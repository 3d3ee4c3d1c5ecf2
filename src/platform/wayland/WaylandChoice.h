#pragma once

#include "platform/wayland/WaylandScreenCopy.h"

#include <QString>

#include <optional>

// Which desktop Korvex uses, from what the session and the compositor offer.
enum class TDesktopKind {
  X11,              // X11, or XWayland in a Wayland session
  WaylandScreenCopy // XWayland for windows, the wlroots screen copy for pixels
};

struct TDesktopChoice {
  TDesktopKind Kind = TDesktopKind::X11;
  // In a Wayland session, why the X11 desktop was chosen; empty otherwise.
  QString WhyX11;
};

// WaylandSession: WAYLAND_DISPLAY is set. Offer: what the compositor offers,
// none when it could not be reached (ConnectError says why). ForceX11: the
// user asked for X11.
TDesktopChoice ChooseDesktop(bool WaylandSession, const std::optional<TWaylandOffer>& Offer,
                             const QString& ConnectError, bool ForceX11);
