#include "platform/wayland/WaylandChoice.h"

TDesktopChoice ChooseDesktop(bool WaylandSession, const std::optional<TWaylandOffer>& Offer,
                             const QString& ConnectError, bool ForceX11) {
  if (!WaylandSession)
    return {};
  if (ForceX11)
    return {TDesktopKind::X11, QStringLiteral("KORVEX_PLATFORM=x11 asks for X11")};
  if (!Offer)
    return {TDesktopKind::X11,
            ConnectError.isEmpty() ? QStringLiteral("the Wayland compositor cannot be reached") : ConnectError};
  if (Offer->ScreenCopyVersion == 0)
    return {TDesktopKind::X11, QStringLiteral("the compositor offers no screen copy (zwlr_screencopy_manager_v1)")};
  if (!Offer->Shm)
    return {TDesktopKind::X11, QStringLiteral("the compositor offers no shared memory (wl_shm)")};
  // Outputs may still come (a headless session, a monitor switched on), so
  // none now is no reason to give up the compositor's copy.
  return {TDesktopKind::WaylandScreenCopy, {}};
}
