// The Wayland desktop's screen copy under a headless sway (tests/run-sway):
// a native Wayland window and an X11 window through XWayland at known
// places, Korvex's own windows kept out of the copy, the repaint watch and
// the change test on these copies.

#include "capture/ScreenCapture.h"
#include "platform/Desktop.h"
#include "support/WaylandWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

const QRgb Red = qRgb(230, 20, 20), Green = qRgb(20, 200, 40), Blue = qRgb(30, 40, 220), Magenta = qRgb(220, 0, 220),
           Yellow = qRgb(240, 220, 10), Background = qRgb(0x20, 0x20, 0x20);

// The native window: red left half, green right half, 400 x 300 at 100,200.
const QRect NativeRect(100, 200, 400, 300);
QImage NativePicture(QRgb Left, QRgb Right) {
  QImage Picture(NativeRect.size(), QImage::Format_RGB32);
  Picture.fill(Left);
  QPainter(&Picture).fillRect(QRect(200, 0, 200, 300), Right);
  return Picture;
}
// The X11 window: blue, 300 x 200 at 700,200.
const QRect X11Rect(700, 200, 300, 200);
// Korvex's own window: magenta, over the native window's left half.
const QRect OwnRect(150, 250, 120, 100);

class TColourWindow : public QWidget {
public:
  TColourWindow(const QString& Title, QRgb AColour, Qt::WindowFlags Flags)
      : QWidget(nullptr, Flags | Qt::FramelessWindowHint), Colour(AColour) {
    setWindowTitle(Title);
  }
  QRgb Colour;

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(Colour)); }
};

TRect ToTRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

class ScreenCopySway : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Desktop = new TDesktopConnection(CreateDesktopPlatform());
    ASSERT_TRUE(Desktop->Platform) << Desktop->Error.toStdString();
    ASSERT_TRUE(Desktop->CompositorCopy) << Desktop->WhyXWayland.toStdString();
    Native = new TWaylandWindow(QStringLiteral("korvex-native"), NativePicture(Red, Green));
    ASSERT_TRUE(SwayCommand(
        Native->Title,
        QStringLiteral("floating enable, move absolute position %1 %2").arg(NativeRect.x()).arg(NativeRect.y())));
    X11 = new TColourWindow(QStringLiteral("korvex-x11"), Blue, Qt::Window);
    X11->setFixedSize(X11Rect.size());
    X11->show();
    ASSERT_TRUE(WaitFor([] { return SwayCommand(X11->windowTitle(), QStringLiteral("floating enable")); }));
    ASSERT_TRUE(SwayCommand(X11->windowTitle(),
                            QStringLiteral("move absolute position %1 %2").arg(X11Rect.x()).arg(X11Rect.y())));
  }
  static void TearDownTestSuite() {
    delete X11;
    delete Native;
    delete Desktop;
  }

  // Runs Qt's and the native window's events until Done holds; at most 20 s,
  // which only a machine under heavy load needs.
  static bool WaitFor(const std::function<bool()>& Done) {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < 20000) {
      if (Done())
        return true;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      if (Native)
        Native->Dispatch(std::chrono::milliseconds(10));
    }
    return Done();
  }

  static QRgb PixelAt(const QPoint& P) {
    const QImage Copy = Desktop->Platform->CopyScreen({P.x(), P.y(), P.x() + 1, P.y() + 1});
    return Copy.isNull() ? 0 : Copy.pixel(0, 0);
  }
  static bool ShowsAt(const QPoint& P, QRgb Colour) { return PixelAt(P) == Colour; }

  static inline TDesktopConnection* Desktop = nullptr;
  static inline TWaylandWindow* Native = nullptr;
  static inline TColourWindow* X11 = nullptr;
};

TEST_F(ScreenCopySway, CopiesNativeAndX11WindowsAtTheirPlaces) {
  ASSERT_TRUE(WaitFor([] {
    return ShowsAt(NativeRect.topLeft(), Red) && ShowsAt(X11Rect.bottomRight(), Blue) &&
           ShowsAt(NativeRect.bottomRight(), Green);
  })) << std::hex
      << PixelAt(NativeRect.topLeft()) << " " << PixelAt(X11Rect.bottomRight());

  // The whole screen, then a 800 x 200 band across both windows' edges.
  const QImage Screen = Desktop->Platform->CopyScreen({0, 0, 1920, 1080});
  ASSERT_EQ(Screen.size(), QSize(1920, 1080));
  EXPECT_EQ(Screen.format(), QImage::Format_RGB32);
  const TRect Band{50, 150, 850, 350};
  const QImage Part = Desktop->Platform->CopyScreen(Band);
  ASSERT_EQ(Part.size(), QSize(800, 200));
  struct TCase {
    QPoint At;
    QRgb Colour;
  };
  const TCase Cases[] = {
      {NativeRect.topLeft(), Red},
      {NativeRect.topLeft() - QPoint(1, 0), Background},
      {NativeRect.topLeft() - QPoint(0, 1), Background},
      {NativeRect.topLeft() + QPoint(199, 100), Red},
      {NativeRect.topLeft() + QPoint(200, 100), Green},
      {NativeRect.bottomRight(), Green},
      {NativeRect.bottomRight() + QPoint(1, 1), Background},
      {X11Rect.topLeft(), Blue},
      {X11Rect.topLeft() - QPoint(1, 1), Background},
      {X11Rect.bottomRight(), Blue},
      {X11Rect.bottomRight() + QPoint(1, 0), Background},
      {QPoint(1919, 1079), Background},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Screen.pixel(Case.At), Case.Colour) << Case.At.x() << "," << Case.At.y();
    const QPoint InPart = Case.At - QPoint(Band.Left, Band.Top);
    if (Part.rect().contains(InPart)) {
      EXPECT_EQ(Part.pixel(InPart), Case.Colour) << "band " << Case.At.x() << "," << Case.At.y();
    }
  }
  // Beyond the screen: black, as on X11.
  const QImage Edge = Desktop->Platform->CopyScreen({1910, 1070, 1930, 1090});
  ASSERT_EQ(Edge.size(), QSize(20, 20));
  EXPECT_EQ(Edge.pixel(0, 0), Background);
  EXPECT_EQ(Edge.pixel(15, 15), qRgb(0, 0, 0));
}

TEST_F(ScreenCopySway, KorvexWindowsHiddenByAlphaAreNotCopied) {
  TColourWindow Own(QStringLiteral("korvex-own"), Magenta, Qt::Tool | Qt::WindowStaysOnTopHint);
  Own.setFixedSize(OwnRect.size());
  Own.show();
  ASSERT_TRUE(WaitFor([&] { return SwayCommand(Own.windowTitle(), QStringLiteral("floating enable")); }));
  ASSERT_TRUE(
      SwayCommand(Own.windowTitle(), QStringLiteral("move absolute position %1 %2").arg(OwnRect.x()).arg(OwnRect.y())));
  const QPoint Middle = OwnRect.center();
  ASSERT_TRUE(WaitFor([&] { return ShowsAt(Middle, Magenta); })) << "the window never showed";

  TPlatform& Platform = *Desktop->Platform;
  Platform.Sync();
  const std::unique_ptr<TRepaintWatch> Watch = Platform.WatchRepaints();
  Platform.SetWindowAlpha(&Own, 0);
  Platform.Sync();
  EXPECT_TRUE(Watch->WaitUntilRepainted(QRegion(OwnRect), std::chrono::seconds(10)));
  // At once, without waiting any further: the copy shows what lies beneath.
  const QImage Copy = Platform.CopyScreen(ToTRect(OwnRect));
  ASSERT_FALSE(Copy.isNull());
  EXPECT_EQ(Copy.pixel(OwnRect.width() / 2, OwnRect.height() / 2), Red);
  EXPECT_EQ(Copy.pixel(0, 0), Red);
  EXPECT_EQ(Copy.pixel(OwnRect.width() - 1, OwnRect.height() - 1), Red);

  Platform.SetWindowAlpha(&Own, 255);
  EXPECT_TRUE(WaitFor([&] { return ShowsAt(Middle, Magenta); })) << "the window did not come back";
}

TEST_F(ScreenCopySway, RepaintWatchWaitsForDrawing) {
  TPlatform& Platform = *Desktop->Platform;
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red); }));
  const QRegion Area(QRect(NativeRect.topLeft() + QPoint(10, 10), QSize(50, 50)));
  {
    // Nothing is drawn: the watch says so when its time is up.
    const std::unique_ptr<TRepaintWatch> Watch = Platform.WatchRepaints();
    EXPECT_FALSE(Watch->WaitUntilRepainted(Area, std::chrono::milliseconds(300)));
  }
  const std::unique_ptr<TRepaintWatch> Watch = Platform.WatchRepaints();
  Native->Show(NativePicture(Yellow, Green));
  EXPECT_TRUE(Watch->WaitUntilRepainted(Area, std::chrono::seconds(10)));
  EXPECT_EQ(PixelAt(Area.boundingRect().center()), Yellow);
  Native->Show(NativePicture(Red, Green));
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red); }));
}

// The GUI thread looks at the watch between events, with no time to wait:
// each look must read what the compositor has reported since the last.
TEST_F(ScreenCopySway, RepaintWatchLookedAtWithoutWaitingSeesTheDrawing) {
  TPlatform& Platform = *Desktop->Platform;
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red); }));
  const QRegion Area(QRect(NativeRect.topLeft() + QPoint(10, 10), QSize(50, 50)));
  const std::unique_ptr<TRepaintWatch> Watch = Platform.WatchRepaints();
  Native->Show(NativePicture(Yellow, Green));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Watch->WaitUntilRepainted(Area, std::chrono::milliseconds(0)); }, 10000));
  EXPECT_EQ(PixelAt(Area.boundingRect().center()), Yellow);
  Native->Show(NativePicture(Red, Green));
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red); }));
}

TEST_F(ScreenCopySway, ChangeTestSeesChangesOfNativeWindows) {
  TPlatform& Platform = *Desktop->Platform;
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red); }));
  const TRect Area = ToTRect(NativeRect.adjusted(-20, -20, 20, 20));
  QImage First = Platform.CopyScreen(Area);
  QImage Same = Platform.CopyScreen(Area);
  EXPECT_FALSE(IsChangedScreen(First, Same, 0.02f));
  // Text-like marks over a fifth of the window.
  QImage Changed = NativePicture(Red, Green);
  {
    QPainter Painter(&Changed);
    for (int Y = 20; Y < 280; Y += 20)
      Painter.fillRect(QRect(20, Y, 360, 8), Qt::white);
  }
  Native->Show(Changed);
  ASSERT_TRUE(WaitFor([&] { return ShowsAt(NativeRect.topLeft() + QPoint(30, 22), qRgb(255, 255, 255)); }));
  QImage After = Platform.CopyScreen(Area);
  EXPECT_TRUE(IsChangedScreen(First, After, 0.02f));
  Native->Show(NativePicture(Red, Green));
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft() + QPoint(30, 22), Red); }));
}

// The Screenshot portal (run-sway --portal, KORVEX_PLATFORM=portal): the
// same screen, its pictures read from the portal's file, which is gone
// afterwards; also from another thread, as the pipeline's worker copies.
TEST_F(ScreenCopySway, PortalCopiesTheSameScreen) {
  if (!qEnvironmentVariable("KORVEX_SWAY_SETUP").contains(QLatin1String("portal=1")))
    GTEST_SKIP() << "no portal; tests/run-sway --portal runs this";
  ASSERT_TRUE(WaitFor([] { return ShowsAt(NativeRect.topLeft(), Red) && ShowsAt(X11Rect.topLeft(), Blue); }));
  qputenv("KORVEX_PLATFORM", "portal");
  TDesktopConnection Portal = CreateDesktopPlatform();
  qunsetenv("KORVEX_PLATFORM");
  ASSERT_TRUE(Portal.Platform) << Portal.Error.toStdString();
  ASSERT_TRUE(Portal.PortalCopy) << Portal.WhyXWayland.toStdString();
  EXPECT_FALSE(Portal.CompositorCopy);

  const TRect Band{50, 150, 1050, 450};
  QImage Copy;
  std::string Failure;
  std::thread Worker([&] {
    try {
      Copy = Portal.Platform->CopyScreen(Band);
    } catch (const std::exception& Error) {
      Failure = Error.what();
    }
  });
  Worker.join();
  ASSERT_TRUE(Failure.empty()) << Failure;
  ASSERT_EQ(Copy.size(), QSize(1000, 300));
  const QPoint Origin(Band.Left, Band.Top);
  EXPECT_EQ(Copy.pixel(NativeRect.topLeft() - Origin), Red);
  EXPECT_EQ(Copy.pixel(NativeRect.topLeft() - Origin - QPoint(1, 1)), Background);
  EXPECT_EQ(Copy.pixel(NativeRect.topLeft() - Origin + QPoint(200, 50)), Green);
  EXPECT_EQ(Copy.pixel(X11Rect.topLeft() - Origin), Blue);
  EXPECT_EQ(Copy.pixel(X11Rect.topLeft() - Origin - QPoint(1, 1)), Background);
  // The wlroots portal's fixed file is read and removed.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/out.png")));

  // On the GUI thread too, and beyond the screen black.
  const QImage Edge = Portal.Platform->CopyScreen({1910, 1070, 1930, 1090});
  ASSERT_EQ(Edge.size(), QSize(20, 20));
  EXPECT_EQ(Edge.pixel(0, 0), Background);
  EXPECT_EQ(Edge.pixel(15, 15), qRgb(0, 0, 0));
}

// Two outputs side by side (run-sway --outputs 2): a window on the second
// one is copied at its layout place, and a copy across the outputs' edge
// takes each part from its own output.
TEST_F(ScreenCopySway, CopiesAcrossOutputsAtTheirPlaces) {
  if (!qEnvironmentVariable("KORVEX_SWAY_SETUP").contains(QLatin1String("outputs=2")))
    GTEST_SKIP() << "one output; tests/run-sway --outputs 2 runs this";
  TPlatform& Platform = *Desktop->Platform;
  const std::vector<TRect> Monitors = Platform.Monitors();
  ASSERT_EQ(Monitors.size(), 2u);
  const QRect Second(1900, 300, 400, 300); // 20 pixels on the first output
  QImage Picture(Second.size(), QImage::Format_RGB32);
  Picture.fill(Yellow);
  QPainter(&Picture).fillRect(QRect(20, 0, 380, 300), Blue);
  TWaylandWindow Across(QStringLiteral("korvex-across"), Picture);
  ASSERT_TRUE(SwayCommand(
      Across.Title, QStringLiteral("floating enable, move absolute position %1 %2").arg(Second.x()).arg(Second.y())));
  const QPoint OnFirst = Second.topLeft() + QPoint(19, 10), OnSecond = Second.topLeft() + QPoint(20, 10);
  ASSERT_TRUE(WaitFor([&] {
    Across.Dispatch(std::chrono::milliseconds(5));
    return ShowsAt(OnFirst, Yellow) && ShowsAt(OnSecond, Blue) && ShowsAt(Second.bottomRight(), Blue);
  })) << std::hex
      << PixelAt(OnFirst) << " " << PixelAt(OnSecond);
  const TRect Band{1800, 250, 2400, 650};
  const QImage Copy = Platform.CopyScreen(Band);
  ASSERT_EQ(Copy.size(), QSize(600, 400));
  const QPoint Origin(Band.Left, Band.Top);
  EXPECT_EQ(Copy.pixel(OnFirst - Origin), Yellow);
  EXPECT_EQ(Copy.pixel(OnSecond - Origin), Blue);
  EXPECT_EQ(Copy.pixel(Second.topLeft() - Origin - QPoint(1, 1)), Background);
  EXPECT_EQ(Copy.pixel(Second.bottomRight() - Origin), Blue);
  EXPECT_EQ(Copy.pixel(Second.bottomRight() - Origin + QPoint(1, 1)), Background);
}

} // namespace
