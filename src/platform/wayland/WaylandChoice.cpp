/*
 * Chooses how Korvex reaches the desktop from the session, the compositor's offer, the user's wish
 * and the portal's answer. The order is: plain X11 outside Wayland or when X11 is wished; the
 * portal when wished and offered; the screen copy; the portal; else X11 with a reason.
 * PortalNeeded tells the caller when it must ask about the portal first.
 */
#include "platform/wayland/WaylandChoice.h"

namespace {

bool CanCopy(const std::optional<TWaylandOffer>& Offer) { return Offer && Offer->ScreenCopyVersion > 0 && Offer->Shm; }

} // namespace

bool PortalNeeded(const std::optional<TWaylandOffer>& Offer, TDesktopWish Wish) {
  return Wish == TDesktopWish::Portal || (Wish == TDesktopWish::Any && !CanCopy(Offer));
}

TDesktopChoice ChooseDesktop(bool WaylandSession, const std::optional<TWaylandOffer>& Offer,
                             const QString& ConnectError, TDesktopWish Wish, std::optional<bool> Portal) {
  if (!WaylandSession)
    return {};
  if (Wish == TDesktopWish::X11)
    return {TDesktopKind::X11, QStringLiteral("KORVEX_PLATFORM=x11 asks for X11")};
  // A portal that was never asked (nullopt) counts as not offered.
  const bool PortalOffered = Portal.value_or(false);
  if (Wish == TDesktopWish::Portal && PortalOffered)
    return {TDesktopKind::WaylandPortal, {}};
  // Outputs may still come (a headless session, a monitor switched on), so
  // none now is no reason to give up the compositor's copy.
  if (CanCopy(Offer))
    return {TDesktopKind::WaylandScreenCopy, {}};
  if (PortalOffered)
    return {TDesktopKind::WaylandPortal, {}};
  QString Why;
  // Only the first missing piece is named: no connection, then no screen copy, then no wl_shm.
  if (!Offer)
    Why = ConnectError.isEmpty() ? QStringLiteral("the Wayland compositor cannot be reached") : ConnectError;
  else if (Offer->ScreenCopyVersion == 0)
    Why = QStringLiteral("the compositor offers no screen copy (zwlr_screencopy_manager_v1)");
  else
    Why = QStringLiteral("the compositor offers no shared memory (wl_shm)");
  Why += QStringLiteral(" and the session bus no Screenshot portal");
  return {TDesktopKind::X11, Why};
}
