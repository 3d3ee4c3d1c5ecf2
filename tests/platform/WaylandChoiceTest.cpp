#include "platform/wayland/WaylandChoice.h"

#include <gtest/gtest.h>

namespace {

TWaylandOffer Offer(uint32_t ScreenCopy, bool Shm, int Outputs = 1) {
  TWaylandOffer Result;
  Result.ScreenCopyVersion = ScreenCopy;
  Result.Shm = Shm;
  Result.Outputs = Outputs;
  return Result;
}

TEST(WaylandChoice, CompositorCopyOnlyWhereTheCompositorCanCopy) {
  struct TCase {
    const char* Name;
    bool WaylandSession;
    std::optional<TWaylandOffer> Offered;
    bool ForceX11;
    TDesktopKind Expected;
    const char* WhyContains; // nullptr: no reason given
  };
  const TCase Cases[] = {
      {"X11 session", false, std::nullopt, false, TDesktopKind::X11, nullptr},
      {"X11 session, offer ignored", false, Offer(3, true), false, TDesktopKind::X11, nullptr},
      {"sway", true, Offer(3, true), false, TDesktopKind::WaylandScreenCopy, nullptr},
      {"older screen copy", true, Offer(1, true), false, TDesktopKind::WaylandScreenCopy, nullptr},
      {"no outputs yet", true, Offer(3, true, 0), false, TDesktopKind::WaylandScreenCopy, nullptr},
      {"GNOME: no screen copy", true, Offer(0, true), false, TDesktopKind::X11, "zwlr_screencopy_manager_v1"},
      {"no shared memory", true, Offer(3, false), false, TDesktopKind::X11, "wl_shm"},
      {"compositor unreachable", true, std::nullopt, false, TDesktopKind::X11, "refused"},
      {"user asks for X11", true, Offer(3, true), true, TDesktopKind::X11, "KORVEX_PLATFORM"},
  };
  for (const TCase& Case : Cases) {
    const TDesktopChoice Choice =
        ChooseDesktop(Case.WaylandSession, Case.Offered, QStringLiteral("connection refused"), Case.ForceX11);
    EXPECT_EQ(Choice.Kind, Case.Expected) << Case.Name;
    if (Case.WhyContains)
      EXPECT_TRUE(Choice.WhyX11.contains(QLatin1String(Case.WhyContains)))
          << Case.Name << ": " << Choice.WhyX11.toStdString();
    else
      EXPECT_TRUE(Choice.WhyX11.isEmpty()) << Case.Name;
  }
}

// Without a compositor at WAYLAND_DISPLAY, connecting fails with a reason
// and leaves the choice to X11.
TEST(WaylandChoice, UnreachableCompositorIsReported) {
  qputenv("XDG_RUNTIME_DIR", "/nonexistent-korvex-runtime");
  qputenv("WAYLAND_DISPLAY", "korvex-no-such-display");
  QString Error;
  TWaylandOffer Offered;
  EXPECT_EQ(TWaylandScreenCopy::Connect(&Error, &Offered), nullptr);
  EXPECT_TRUE(Error.contains(QLatin1String("korvex-no-such-display"))) << Error.toStdString();
  EXPECT_EQ(ChooseDesktop(true, std::nullopt, Error, false).Kind, TDesktopKind::X11);
}

} // namespace
