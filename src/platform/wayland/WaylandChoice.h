#pragma once

#include "platform/wayland/WaylandScreenCopy.h"

#include <QString>

#include <optional>

// Which desktop Korvex uses, from what the session and the compositor offer.
enum class TDesktopKind {
  X11,               // X11, or XWayland in a Wayland session
  WaylandScreenCopy, // XWayland for windows, the wlroots screen copy for pixels
  WaylandPortal      // XWayland for windows, the Screenshot portal for pixels
};

struct TDesktopChoice {
  TDesktopKind Kind = TDesktopKind::X11;
  // In a Wayland session, why the X11 desktop was chosen; empty otherwise.
  QString WhyX11;
};

// What the user asked for (KORVEX_PLATFORM).
enum class TDesktopWish { Any, X11, Portal };

// WaylandSession: WAYLAND_DISPLAY is set. Offer: what the compositor offers,
// none when it could not be reached (ConnectError says why). Portal: whether
// the session bus offers the Screenshot portal, none when not asked (it is
// asked only where the screen copy is missing or the portal is wished for).
TDesktopChoice ChooseDesktop(bool WaylandSession, const std::optional<TWaylandOffer>& Offer,
                             const QString& ConnectError, TDesktopWish Wish, std::optional<bool> Portal = std::nullopt);

// Whether ChooseDesktop needs to know about the portal for this offer.
bool PortalNeeded(const std::optional<TWaylandOffer>& Offer, TDesktopWish Wish);
