// Korvex as the user runs it in a sway session: `korvex --command
// full-screen` over a native Wayland window reads its text through the
// compositor's screen copy (XWayland's own copy is black there), and a
// second command reads the same text, not Korvex's overlay, which lies over
// the whole screen by then.
#include "platform/Desktop.h"
#include "text/LoopbackServer.h"
#include "text/SentTexts.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/KorvexProcess.h"
#include "support/VirtualKeyboard.h"
#include "support/VirtualPointer.h"
#include "support/WaylandWindow.h"

namespace {

const std::string OverlayText = "OVERLAY WORDS HERE";

// Two lines of large dark text on light blue, 900 x 300.
QImage TextPicture() {
  QImage Picture(900, 300, QImage::Format_RGB32);
  Picture.fill(qRgb(0xd0, 0xe0, 0xf0));
  QPainter Painter(&Picture);
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(40);
  Painter.setFont(Font);
  Painter.setPen(QColor(0x10, 0x10, 0x10));
  Painter.drawText(40, 90, QStringLiteral("Good morning, dear friends."));
  Painter.drawText(40, 220, QStringLiteral("Close the window now."));
  return Picture;
}

class TranslateWaylandSway : public ::testing::Test {
protected:
  // Each line is a request of its own, sent side by side; the texts once
  // both have come, in sorted order.
  std::vector<std::string> Translate(const char* Command) {
    const size_t Before = Server.Requests().size();
    EXPECT_EQ(Korvex.Command(QString::fromLatin1(Command)), 0);
    const bool Sent = QTest::qWaitFor(
        [&] {
          Window->Dispatch(std::chrono::milliseconds(1));
          return Server.Requests().size() >= Before + 2;
        },
        30000);
    EXPECT_TRUE(Sent) << "nothing was translated: the copy held no text";
    // The overlay shows before the next command comes.
    QTest::qWait(300);
    return SentTexts(Server, Before);
  }

  // Korvex with Overlay added to its overlay's settings, and the native
  // window with the text at (100, 100), above Korvex's main window, which
  // sway tiles over the whole output.
  void StartOverTheNativeWindow(const char* Overlay) {
    Korvex.WriteConfig(QStringLiteral("[Translation]\nServer=%1\n[General]\nWaylandNotice=0\n"
                                      "[TranslationWindow]\nFontName=DejaVu Sans\nFontSize=24\n%2")
                           .arg(Server.Url(), QString::fromLatin1(Overlay))
                           .toUtf8());
    ASSERT_TRUE(Korvex.Start()) << Korvex.Process.readAllStandardError().toStdString();
    Window = std::make_unique<TWaylandWindow>(QStringLiteral("korvex-text"), TextPicture());
    ASSERT_TRUE(SwayCommand(Window->Title, QStringLiteral("floating enable, move absolute position 100 100")));
    Window->Dispatch(std::chrono::milliseconds(200));
  }

  // Drags from From to To, again until the selection window has taken it
  // and the window's two lines have gone to the server.
  bool DragUntilTranslated(TVirtualPointer& Pointer, QPoint From, QPoint To) {
    return QTest::qWaitFor(
        [&] {
          Pointer.Drag(From, To);
          return QTest::qWaitFor(
              [&] {
                Window->Dispatch(std::chrono::milliseconds(1));
                return Server.Requests().size() >= 2;
              },
              5000);
        },
        30000);
  }

  // The share of sampled pixels of Rect (screen pixels, within the window)
  // that Shown, a copy of the window's place, shows otherwise than the
  // window's picture: Korvex's windows lie over them.
  static double Covered(const QImage& Shown, const QRect& Rect) {
    static const QImage Picture = TextPicture();
    int Differ = 0, All = 0;
    for (int Y = Rect.top(); Y <= Rect.bottom(); Y += 4)
      for (int X = Rect.left(); X <= Rect.right(); X += 4, ++All)
        Differ += Shown.pixel(X - 100, Y - 100) != Picture.pixel(X - 100, Y - 100);
    return double(Differ) / All;
  }

  std::unique_ptr<TWaylandWindow> Window;
  TKorvexProcess Korvex;
  TLoopbackServer Server{[](const httplib::Request&, httplib::Response& Response) {
    Response.set_content(nlohmann::json{{"translated_text", OverlayText}}.dump(), "application/json");
  }};
};

TEST_F(TranslateWaylandSway, FullScreenReadsANativeWindowAndNeverTheOverlay) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));

  const std::vector<std::string> First = Translate("full-screen");
  ASSERT_EQ(First.size(), 2u) << Korvex.Process.readAllStandardError().toStdString();
  EXPECT_NE(First[0].find("window"), std::string::npos) << First[0];
  EXPECT_NE(First[1].find("morning"), std::string::npos) << First[1];

  // The overlay lies over the window now: the screen there is not the
  // window's picture.
  TDesktopConnection Desktop = CreateDesktopPlatform();
  ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
  const QImage Picture = TextPicture();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage Shown = Desktop.Platform->CopyScreen({100, 100, 1000, 400});
        int Differ = 0;
        for (int Y = 0; Y < Picture.height(); Y += 4)
          for (int X = 0; X < Picture.width(); X += 4)
            Differ += Shown.pixel(X, Y) != Picture.pixel(X, Y);
        return Differ > (Picture.width() / 4) * (Picture.height() / 4) / 2;
      },
      10000))
      << "no overlay over the window";

  const std::vector<std::string> Second = Translate("full-screen");
  EXPECT_EQ(Second, First) << "the overlay was read";
  EXPECT_EQ(Korvex.Process.state(), QProcess::Running);
}

// `korvex --command select-translate`, an area dragged out over the native
// window with the pointer: the overlay lies over that area, not where sway
// would have put an XWayland window (the middle of the output), and
// `korvex --command translate` reads the area beneath it again.
TEST_F(TranslateWaylandSway, SelectTranslateLaysTheOverlayOverTheChosenArea) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow("EqualArea=1\n"));

  // The window's two lines, its right part left out.
  const QRect Area(110, 110, 700, 260);
  TVirtualPointer Pointer(QRect(0, 0, 1920, 1080));
  ASSERT_EQ(Korvex.Command(QStringLiteral("select-translate")), 0);
  const bool Sent = DragUntilTranslated(Pointer, Area.topLeft(), Area.bottomRight() + QPoint(1, 1));
  ASSERT_TRUE(Sent) << "nothing was translated: " << Korvex.Process.readAllStandardError().toStdString();
  // The pointer's picture out of the way.
  Pointer.MoveTo({1500, 900});

  TDesktopConnection Desktop = CreateDesktopPlatform();
  ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
  const QImage Picture = TextPicture();
  const QRect Right(Area.right() + 3, 100, 1000 - Area.right() - 3, 300);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Window->Dispatch(std::chrono::milliseconds(1));
        const QImage Shown = Desktop.Platform->CopyScreen({100, 100, 1000, 400});
        return Covered(Shown, Area) > 0.9 && Covered(Shown, Right) == 0;
      },
      10000))
      << "no overlay over exactly the chosen area";

  // Read again, the overlay over the area is left out of the copy.
  const std::vector<std::string> First = SentTexts(Server);
  ASSERT_EQ(First.size(), 2u);
  EXPECT_NE(First[1].find("morning"), std::string::npos) << First[1];
  EXPECT_EQ(Translate("translate"), First) << "the overlay was read";
  EXPECT_EQ(Korvex.Process.state(), QProcess::Running);
}

// `korvex --command mouse-translate` with the pointer over the native
// window's first line: XWayland keeps the pointer's last position over an
// X11 window, so Korvex asks the compositor where it is.
TEST_F(TranslateWaylandSway, MouseTranslateReadsTheParagraphUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));
  TVirtualPointer Pointer(QRect(0, 0, 1920, 1080));
  // Last seen by XWayland over Korvex's own main window, far from the text.
  Pointer.MoveTo({1500, 900});
  Window->Dispatch(std::chrono::milliseconds(100));
  Pointer.MoveTo({300, 175});

  ASSERT_EQ(Korvex.Command(QStringLiteral("mouse-translate")), 0);
  const bool Sent = QTest::qWaitFor(
      [&] {
        Window->Dispatch(std::chrono::milliseconds(1));
        return !Server.Requests().empty();
      },
      30000);
  ASSERT_TRUE(Sent) << "nothing was translated: " << Korvex.Process.readAllStandardError().toStdString();
  QTest::qWait(300);
  const std::vector<std::string> Texts = SentTexts(Server);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_NE(Texts[0].find("morning"), std::string::npos) << Texts[0];
  EXPECT_EQ(Korvex.Process.state(), QProcess::Running);
}

// Escape ends a selection whatever window had the keyboard before: a drag
// afterwards reaches the native window and translates nothing.
TEST_F(TranslateWaylandSway, EscapeEndsTheSelection) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));
  TVirtualPointer Pointer(QRect(0, 0, 1920, 1080));
  TVirtualKeyboard Keyboard;
  TDesktopConnection Desktop = CreateDesktopPlatform();
  ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
  // The pointer's picture out of the way.
  Pointer.MoveTo({1500, 900});
  const QRect Text(100, 100, 900, 300);
  auto WindowCovered = [&] {
    Window->Dispatch(std::chrono::milliseconds(1));
    return Covered(Desktop.Platform->CopyScreen({100, 100, 1000, 400}), Text);
  };

  ASSERT_EQ(Korvex.Command(QStringLiteral("select-translate")), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowCovered() > 0.9; }, 10000)) << "the selection did not show";
  Keyboard.Tap(KEY_ESC);
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowCovered() == 0; }, 5000)) << "the selection is still shown";

  Pointer.Drag({110, 110}, {800, 370});
  QTest::qWait(2000);
  EXPECT_TRUE(Server.Requests().empty()) << "the drag after Escape was a selection";
  EXPECT_EQ(Korvex.Process.state(), QProcess::Running);
}

// The XWayland windows sway shows now.
int XWaylandViews() {
  QProcess Tree;
  Tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
  if (!Tree.waitForFinished(10000))
    return -1;
  int Views = 0;
  std::function<void(const nlohmann::json&)> Walk = [&](const nlohmann::json& Node) {
    Views += Node.value("shell", "") == "xwayland" && Node.value("visible", false);
    for (const char* Children : {"nodes", "floating_nodes"})
      if (Node.contains(Children))
        for (const auto& Child : Node[Children])
          Walk(Child);
  };
  Walk(nlohmann::json::parse(Tree.readAllStandardOutput().toStdString(), nullptr, false));
  return Views;
}

// The full-screen overlay is a layer surface, exactly over the output, not
// an XWayland window that sway places itself; it takes the keyboard:
// Escape closes it.
TEST_F(TranslateWaylandSway, EscapeClosesTheFullScreenOverlay) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));
  TVirtualPointer Pointer(QRect(0, 0, 1920, 1080));
  TVirtualKeyboard Keyboard;
  Pointer.MoveTo({1500, 900});
  TDesktopConnection Desktop = CreateDesktopPlatform();
  ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
  auto WindowCovered = [&] {
    Window->Dispatch(std::chrono::milliseconds(1));
    return Covered(Desktop.Platform->CopyScreen({100, 100, 1000, 400}), QRect(100, 100, 900, 300));
  };

  const int ViewsBefore = XWaylandViews();
  ASSERT_EQ(Translate("full-screen").size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowCovered() > 0.5; }, 10000)) << "no overlay over the window";
  EXPECT_EQ(XWaylandViews(), ViewsBefore) << "the overlay is an XWayland window";
  Keyboard.Tap(KEY_ESC);
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowCovered() == 0; }, 5000)) << "the overlay is still shown";
  EXPECT_EQ(Korvex.Process.state(), QProcess::Running);
}

// A key bound in sway's configuration runs `korvex --command`, whatever
// window has the keyboard.
TEST_F(TranslateWaylandSway, AKeyBoundInSwayRunsACommand) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));
  TVirtualKeyboard Keyboard;
  QProcess Bind;
  Bind.start(QStringLiteral("swaymsg"),
             {QStringLiteral("bindsym F8 exec '%1' --command full-screen").arg(Korvex.Program())});
  ASSERT_TRUE(Bind.waitForFinished(10000));
  ASSERT_EQ(Bind.exitCode(), 0) << Bind.readAllStandardOutput().toStdString();
  ASSERT_TRUE(SwayCommand(Window->Title, QStringLiteral("focus")));
  Keyboard.Tap(KEY_F8);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Window->Dispatch(std::chrono::milliseconds(1));
        return Server.Requests().size() >= 2;
      },
      30000))
      << "the bound key translated nothing";
}

// Automatic translation of an area over the native window sees the window
// change and translates its new text.
TEST_F(TranslateWaylandSway, AutomaticTranslationSeesANativeWindowChange) {
  ASSERT_NO_FATAL_FAILURE(StartOverTheNativeWindow(""));
  Korvex.Stop();
  Korvex.WriteConfig(Korvex.ReadConfig() + "[Translation]\nAutoInterval=200\n");
  ASSERT_TRUE(Korvex.Start()) << Korvex.Process.readAllStandardError().toStdString();
  ASSERT_TRUE(SwayCommand(Window->Title, QStringLiteral("focus")));
  TVirtualPointer Pointer(QRect(0, 0, 1920, 1080));
  Pointer.MoveTo({1500, 900});
  TDesktopConnection Desktop = CreateDesktopPlatform();
  ASSERT_TRUE(Desktop.Platform && Desktop.CompositorCopy) << Desktop.Error.toStdString();
  ASSERT_EQ(Korvex.Command(QStringLiteral("auto-translate")), 0);
  // The selection is dragged once it shows, as the user does.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Window->Dispatch(std::chrono::milliseconds(1));
        return Covered(Desktop.Platform->CopyScreen({100, 100, 1000, 400}), QRect(100, 100, 900, 300)) > 0.9;
      },
      20000))
      << "the selection did not show";
  const bool Sent = DragUntilTranslated(Pointer, {110, 110}, {990, 390});
  ASSERT_TRUE(Sent) << "nothing was translated: " << Korvex.Process.readAllStandardError().toStdString();
  Pointer.MoveTo({1500, 900});

  QImage Changed = TextPicture();
  {
    QPainter Painter(&Changed);
    Painter.fillRect(QRect(0, 150, 900, 150), QColor(0xd0, 0xe0, 0xf0));
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(40);
    Painter.setFont(Font);
    Painter.setPen(QColor(0x10, 0x10, 0x10));
    Painter.drawText(40, 220, QStringLiteral("Open the door later."));
  }
  Window->Show(Changed);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Window->Dispatch(std::chrono::milliseconds(1));
        for (const std::string& Text : SentTexts(Server))
          if (Text.find("door") != std::string::npos)
            return true;
        return false;
      },
      20000))
      << "the change was not translated";
}

} // namespace
