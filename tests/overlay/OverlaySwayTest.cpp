// The overlay in a sway session, where sway would place Korvex's XWayland
// windows itself: its picture lies exactly over the area on every output,
// as the compositor's own screen copy shows, follows the window's moves,
// leaves the screen (and so screen copies) while transparent or hidden, and
// lets a click through to the window beneath.
#include "overlay/TranslateForm.h"
#include "platform/Desktop.h"
#include "settings/ConfigIni.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/VirtualPointer.h"
#include "support/WaylandWindow.h"

namespace {

constexpr QRgb Red = 0xff0000;
constexpr int Inset = 20; // of the red box from the window's edges

class OverlaySway : public ::testing::Test {
protected:
  void SetUp() override {
    Desktop = CreateDesktopPlatform();
    ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
    ASSERT_TRUE(Desktop.Platform->ShowsWindowPictures()) << "sway offers the layer shell";
    Ini = std::make_unique<TConfigIni>(Dir.filePath("Config.ini"));
    // See-through around one red box.
    Ini->WriteString("TranslationWindow", "Overlay", "1");
    Ini->WriteString("TranslationWindow", "TextBackColor", "$000000FF");
    Form = std::make_unique<TTranslationForm>(nullptr, *Ini, *Desktop.Platform);
  }
  void TearDown() override { Form.reset(); }

  void ShowOver(const QRect& Area) {
    List = {{Inset, Inset, Area.width() - Inset, Area.height() - Inset, "", 1, 1, 14}};
    Form->setGeometry(Area);
    Form->UpdateText(&List);
  }

  QImage Copy(const QRect& Rect) {
    return Desktop.Platform->CopyScreen({Rect.left(), Rect.top(), Rect.right() + 1, Rect.bottom() + 1});
  }

  // The screen around Area as it is without the overlay.
  QImage Around(const QRect& Area) { return Copy(Area.adjusted(-10, -10, 10, 10)); }

  // Whether the overlay lies over Area: its box red inside, the screen as
  // Before where its colour key leaves it see-through and outside it.
  bool ShowsOverlayAt(const QRect& Area, const QImage& Before) {
    const QImage Now = Around(Area);
    auto Pixel = [&](const QImage& Image, int X, int Y) {
      return Image.pixel(X - Area.left() + 10, Y - Area.top() + 10) & 0xffffff;
    };
    const int Left = Area.left(), Top = Area.top(), Right = Area.right(), Bottom = Area.bottom();
    const std::vector<QPoint> Box{{Left + Inset, Top + Inset}, {Right - Inset, Bottom - Inset}};
    const std::vector<QPoint> Clear{{Left + Inset / 2, Top + Inset / 2}, {Left - 3, Top - 3}, {Right + 3, Bottom + 3}};
    for (const QPoint& P : Box)
      if (Pixel(Now, P.x(), P.y()) != Red)
        return false;
    for (const QPoint& P : Clear)
      if (Pixel(Now, P.x(), P.y()) != Pixel(Before, P.x(), P.y()))
        return false;
    return true;
  }

  bool ShowsNothingAt(const QRect& Area, const QImage& Before) { return Around(Area) == Before; }

  QTemporaryDir Dir;
  TDesktopConnection Desktop;
  std::unique_ptr<TConfigIni> Ini;
  std::unique_ptr<TTranslationForm> Form;
  TIteratorResultList List;
};

TEST_F(OverlaySway, TheOverlayLiesOverTheAreaOnEveryOutput) {
  for (const TRect& Monitor : Desktop.Platform->Monitors()) {
    // Well away from the middle of the output, where sway would centre it.
    const QRect Area(Monitor.Left + 300, Monitor.Top + 200, 420, 180);
    const QImage Before = Around(Area);
    ShowOver(Area);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsOverlayAt(Area, Before); }, 10000))
        << "no overlay at " << Area.x() << "," << Area.y();
    Form->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsNothingAt(Area, Before); }, 10000));
  }
}

// An area across the border of two outputs shows the overlay's part on
// each; hidden, it leaves both.
TEST_F(OverlaySway, AnAreaAcrossTwoOutputsShowsOnBoth) {
  const std::vector<TRect> Monitors = Desktop.Platform->Monitors();
  const auto Right = std::find_if(Monitors.begin(), Monitors.end(), [&](const TRect& M) {
    return M.Left == Monitors.front().Right && M.Top == Monitors.front().Top;
  });
  if (Right == Monitors.end())
    GTEST_SKIP() << "one output, or none to the right of the first";
  const QRect Area(Right->Left - 250, Right->Top + 300, 500, 160);
  const QImage Before = Around(Area);
  ShowOver(Area);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsOverlayAt(Area, Before); }, 10000));
  Form->hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsNothingAt(Area, Before); }, 10000));
}

TEST_F(OverlaySway, TheOverlayFollowsItsWindowAndLeavesTheScreenWhileTransparent) {
  const QRect First(200, 150, 400, 160), Second(700, 500, 300, 220);
  const QImage BeforeFirst = Around(First), BeforeSecond = Around(Second);
  ShowOver(First);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsOverlayAt(First, BeforeFirst); }, 10000));

  ShowOver(Second);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ShowsOverlayAt(Second, BeforeSecond) && ShowsNothingAt(First, BeforeFirst); }, 10000));
  // What the capture compares with the area to take the overlay out of it.
  EXPECT_EQ(Form->ClientScreenRect(), (TRect{Second.left(), Second.top(), Second.right() + 1, Second.bottom() + 1}));

  // How Korvex takes the overlay out of a copy of the area beneath it.
  Form->SetAlphaBlendValue(0);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsNothingAt(Second, BeforeSecond); }, 10000));
  Form->SetAlphaBlendValue(255);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsOverlayAt(Second, BeforeSecond); }, 10000));

  Form->hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsNothingAt(Second, BeforeSecond); }, 10000));
}

// A window of this process that records where it is clicked.
class TClickTarget : public QWidget {
public:
  std::vector<QPoint> Presses;

protected:
  void mousePressEvent(QMouseEvent* Event) override { Presses.push_back(Event->globalPosition().toPoint()); }
};

TEST_F(OverlaySway, AClickOnTheOverlayReachesTheWindowBeneath) {
  TClickTarget Target;
  Target.setWindowTitle(QStringLiteral("korvex-click-target"));
  Target.resize(800, 600);
  Target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Target));
  // sway knows the window a moment after XWayland has mapped it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return SwayCommand(Target.windowTitle(), QStringLiteral("floating enable, move absolute position 100 100"));
      },
      10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Target.mapToGlobal(QPoint(0, 0)) == QPoint(100, 100); }, 10000));

  QRect Layout;
  for (const TRect& Monitor : Desktop.Platform->Monitors())
    Layout |= QRect(Monitor.Left, Monitor.Top, Monitor.Width(), Monitor.Height());
  TVirtualPointer Pointer(Layout);
  // The target takes clicks at all, once XWayland has learnt of the new
  // pointer.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Pointer.Click({150, 150});
        return QTest::qWaitFor([&] { return !Target.Presses.empty(); }, 500);
      },
      10000));
  EXPECT_EQ(Target.Presses.back(), QPoint(150, 150));
  Target.Presses.clear();

  const QRect Area(300, 250, 400, 200);
  const QImage Before = Around(Area);
  ShowOver(Area);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsOverlayAt(Area, Before); }, 10000));
  // In the middle of the red box, which on X11 would take the click.
  const QPoint Inside = Area.center();
  Pointer.Click(Inside);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Target.Presses.empty(); }, 10000));
  EXPECT_EQ(Target.Presses, std::vector<QPoint>{Inside});
}

} // namespace
