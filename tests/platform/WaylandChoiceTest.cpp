/*
 * Tests how ChooseDesktop picks between the compositor's screen copy, the desktop portal and X11,
 * when PortalNeeded says the portal must be asked, and how a failed TWaylandScreenCopy::Connect
 * feeds that choice. A table pairs a session kind, what the compositor offered, the user's wish
 * and whether a portal answered with the expected kind. Where the choice falls back to X11, the
 * case also names a fragment the reason must contain. Where no fragment is given, WhyX11 must be
 * empty.
 */
#include "platform/wayland/WaylandChoice.h"

#include <gtest/gtest.h>

namespace {

// Builds an offer from a screen copy version, with 0 meaning none is offered, shared memory
// presence, and an output count that defaults to one.
TWaylandOffer Offer(uint32_t ScreenCopy, bool Shm, int Outputs = 1) {
  TWaylandOffer Result;
  Result.ScreenCopyVersion = ScreenCopy;
  Result.Shm = Shm;
  Result.Outputs = Outputs;
  return Result;
}

TEST(WaylandChoice, CompositorCopyWhereOffered_ElseThePortal_ElseX11) {
  using W = TDesktopWish;
  using K = TDesktopKind;
  struct TCase {
    const char* Name;
    bool WaylandSession;
    std::optional<TWaylandOffer> Offered;
    W Wish;
    std::optional<bool> Portal;
    K Expected;
    const char* WhyContains; // nullptr: no reason given
  };
  // An X11 session yields X11 whatever is offered or wished. Version 1 and zero outputs still give
  // the screen copy. A wished portal that is missing falls back to the screen copy, not X11.
  const TCase Cases[] = {
      {"X11 session", false, std::nullopt, W::Any, std::nullopt, K::X11, nullptr},
      {"X11 session, offers ignored", false, Offer(3, true), W::Portal, true, K::X11, nullptr},
      {"sway", true, Offer(3, true), W::Any, std::nullopt, K::WaylandScreenCopy, nullptr},
      {"sway with a portal", true, Offer(3, true), W::Any, true, K::WaylandScreenCopy, nullptr},
      {"older screen copy", true, Offer(1, true), W::Any, std::nullopt, K::WaylandScreenCopy, nullptr},
      {"no outputs yet", true, Offer(3, true, 0), W::Any, std::nullopt, K::WaylandScreenCopy, nullptr},
      {"GNOME: the portal", true, Offer(0, true), W::Any, true, K::WaylandPortal, nullptr},
      {"no screen copy, no portal", true, Offer(0, true), W::Any, false, K::X11, "zwlr_screencopy_manager_v1"},
      {"no shared memory, no portal", true, Offer(3, false), W::Any, false, K::X11, "wl_shm"},
      {"no shared memory: the portal", true, Offer(3, false), W::Any, true, K::WaylandPortal, nullptr},
      {"compositor unreachable", true, std::nullopt, W::Any, false, K::X11, "refused"},
      {"compositor unreachable: the portal", true, std::nullopt, W::Any, true, K::WaylandPortal, nullptr},
      {"user asks for X11", true, Offer(3, true), W::X11, true, K::X11, "KORVEX_PLATFORM"},
      {"user asks for the portal", true, Offer(3, true), W::Portal, true, K::WaylandPortal, nullptr},
      {"user asks for a missing portal", true, Offer(3, true), W::Portal, false, K::WaylandScreenCopy, nullptr},
  };
  for (const TCase& Case : Cases) {
    // Every case gets the same connection error, so the rows without any offer expect "refused" in
    // the reason.
    const TDesktopChoice Choice =
        ChooseDesktop(Case.WaylandSession, Case.Offered, QStringLiteral("connection refused"), Case.Wish, Case.Portal);
    EXPECT_EQ(Choice.Kind, Case.Expected) << Case.Name;
    if (Case.WhyContains)
      EXPECT_TRUE(Choice.WhyX11.contains(QLatin1String(Case.WhyContains)))
          << Case.Name << ": " << Choice.WhyX11.toStdString();
    else
      EXPECT_TRUE(Choice.WhyX11.isEmpty()) << Case.Name;
  }
}

// The portal is asked (which may start it) only where it can be used.
TEST(WaylandChoice, PortalAskedOnlyWhereNeeded) {
  // Not needed with a screen copy and shared memory. Needed without a screen copy, without any
  // offer, or when the portal is wished. Not needed when X11 is wished.
  EXPECT_FALSE(PortalNeeded(Offer(3, true), TDesktopWish::Any));
  EXPECT_TRUE(PortalNeeded(Offer(0, true), TDesktopWish::Any));
  EXPECT_TRUE(PortalNeeded(std::nullopt, TDesktopWish::Any));
  EXPECT_TRUE(PortalNeeded(Offer(3, true), TDesktopWish::Portal));
  EXPECT_FALSE(PortalNeeded(Offer(0, true), TDesktopWish::X11));
}

// Without a compositor at WAYLAND_DISPLAY, connecting fails with a reason
// and leaves the choice to X11.
TEST(WaylandChoice, UnreachableCompositorIsReported) {
  // A missing runtime directory and an unused display name make the connection fail. These
  // variables stay set for the rest of the process.
  qputenv("XDG_RUNTIME_DIR", "/nonexistent-korvex-runtime");
  qputenv("WAYLAND_DISPLAY", "korvex-no-such-display");
  QString Error;
  TWaylandOffer Offered;
  EXPECT_EQ(TWaylandScreenCopy::Connect(&Error, &Offered), nullptr);
  EXPECT_TRUE(Error.contains(QLatin1String("korvex-no-such-display"))) << Error.toStdString();
  // The failed connect's error, with no offer and no portal, leaves the choice to X11.
  EXPECT_EQ(ChooseDesktop(true, std::nullopt, Error, TDesktopWish::Any, false).Kind, TDesktopKind::X11);
}

} // namespace
