/*
 * Tests the translation window's own behaviour on Qt's offscreen platform over a fake desktop. The
 * fake records, per window, the alpha, the colour-key region and any picture it places. Cases
 * cover stored geometry, overlay mode, the countdown timer, closing, hit-test bands, full-screen
 * detection, reporting of failed paints and the picture path. UpdateText shows the window and
 * rereads its modes, so tests change settings, then call it or update() and wait for the fake to
 * record the result.
 */
#include "overlay/TranslateForm.h"
#include "imaging/ColorKey.h"
#include "platform/fake/FakePlatform.h"
#include "settings/ConfigIni.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The window's own rules on the offscreen Qt platform and the fake desktop,
// which records the alpha value and the see-through region.
class TranslateForm : public ::testing::Test {
protected:
  // Each test gets its own settings file.
  void SetUp() override { Ini = std::make_unique<TConfigIni>(Dir.filePath("Config.ini")); }

  void Set(const QString& Key, const QString& Value) { Ini->WriteString("TranslationWindow", Key, Value); }
  // "absent" tells a missing key from an empty one.
  QString Stored(const QString& Key) { return Ini->ReadString("TranslationWindow", Key, "absent"); }

  QTemporaryDir Dir;
  std::unique_ptr<TConfigIni> Ini;
  TFakePlatform Desktop;
  TFakePlatform* Fake = &Desktop;
};

// Empty settings give the design geometry, overlay mode and a hidden, frameless, top-most tool
// window. The stored values are checked after the scope ends, so they are written by the time the
// form is destroyed.
TEST_F(TranslateForm, StartsWithItsDesignGeometryInOverlayModeAndStoresItsGeometry) {
  {
    TTranslationForm Form(nullptr, *Ini, Desktop);
    EXPECT_EQ(Form.geometry(), QRect(0, 0, 706, 262));
    EXPECT_TRUE(Form.Overlay());
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(Form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    Form.setGeometry(31, 42, 530, 640);
  }
  EXPECT_EQ(Stored("Left"), "31");
  EXPECT_EQ(Stored("Top"), "42");
  EXPECT_EQ(Stored("Width"), "530");
  EXPECT_EQ(Stored("Height"), "640");

  Set("Overlay", "0");
  TTranslationForm Again(nullptr, *Ini, Desktop);
  EXPECT_EQ(Again.geometry(), QRect(31, 42, 530, 640));
  EXPECT_FALSE(Again.Overlay());
}

// A non-number gives 0, positions and sizes are kept within ±32767, and the width is at least 1.
TEST_F(TranslateForm, DamagedGeometryGivesAUsableWindow) {
  Set("Left", "abc");
  Set("Top", "-99999999");
  Set("Width", "-5");
  Set("Height", "0x7fffffff");
  TTranslationForm Form(nullptr, *Ini, Desktop);
  EXPECT_EQ(Form.x(), 0);
  EXPECT_EQ(Form.y(), -32767);
  EXPECT_EQ(Form.width(), 1);
  EXPECT_EQ(Form.height(), 32767);
}

// Overlay is on at construction, but UpdateText without an Overlay setting switches to the plain
// window, which has no colour-key region. The font is reread at each UpdateText.
TEST_F(TranslateForm, UpdateTextShowsTheListAndSwitchesToThePlainWindowUnlessSet) {
  TIteratorResultList List{{10, 10, 60, 40, "x", 1, 1, 14}};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.resize(200, 100);
  Set("FontName", "Noto Sans");
  Form.UpdateText(&List);
  EXPECT_TRUE(Form.isVisible());
  EXPECT_FALSE(Form.Overlay());
  EXPECT_EQ(Form.CanvasFont().Name, "Noto Sans");
  EXPECT_FALSE(Fake->Windows[&Form].ColorKeyVisible);

  Set("Overlay", "1");
  Form.UpdateText(&List);
  EXPECT_TRUE(Form.Overlay());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(Fake->Windows[&Form].ColorKeyVisible); }, 2000));
  QTest::qWait(50);

  // The see-through part is everything painted in the window colour.
  QImage Frame(Form.size(), QImage::Format_RGB32);
  {
    QPainter Canvas(&Frame);
    Form.FormPaint(Canvas);
  }
  // The visible part is every pixel that is not white.
  const QRegion Visible = ColorKeyVisibleRegion(Frame, qRgb(255, 255, 255));
  EXPECT_EQ(*Fake->Windows[&Form].ColorKeyVisible, Visible);
  // The box point and the frame point are visible, but the white interior at (100, 60) is not.
  EXPECT_TRUE(Visible.contains(QPoint(30, 20)));
  EXPECT_TRUE(Visible.contains(QPoint(1, 50)));
  EXPECT_FALSE(Visible.contains(QPoint(100, 60)));

  // A white box colour makes the box see-through too; its text stays.
  Set("TextBackColor", "clWhite");
  Set("FontSize", "20");
  List[0].Text = "WWW";
  Form.update();
  // The box is now white, so its corner leaves the visible region.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Fake->Windows[&Form].ColorKeyVisible->contains(QPoint(11, 11)); }, 2000));
  const QRegion TextOnly = *Fake->Windows[&Form].ColorKeyVisible & QRect(10, 10, 50, 30);
  EXPECT_FALSE(TextOnly.isEmpty());
  // Only glyph pixels stay visible, so their bounds are smaller than the box's 50 × 30.
  EXPECT_LT(TextOnly.boundingRect().width() * TextOnly.boundingRect().height(), 50 * 30);

  Set("Overlay", "0");
  Form.UpdateText(&List);
  EXPECT_FALSE(Fake->Windows[&Form].ColorKeyVisible);
}

// Timer is in seconds; the interval is in milliseconds, so 5 gives 5000.
TEST_F(TranslateForm, ATimerCountdownRunsOnForTheSameIntervalAndRestartsForANewOne) {
  TIteratorResultList List;
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.UpdateText(&List);
  EXPECT_FALSE(Form.Timer1.isActive()) << "Timer 0 arms nothing";

  Set("Timer", "5");
  Form.UpdateText(&List);
  ASSERT_TRUE(Form.Timer1.isActive());
  EXPECT_EQ(Form.Timer1.interval(), 5000);
  QTest::qWait(300);
  // The same interval leaves the countdown running: 300 ms later, at most 4750 ms remain.
  Form.UpdateText(&List);
  EXPECT_LE(Form.Timer1.remainingTime(), 4750) << "the running countdown was restarted";

  Set("Timer", "0");
  Form.UpdateText(&List);
  EXPECT_TRUE(Form.Timer1.isActive()) << "0 leaves a running countdown alone";
  EXPECT_LE(Form.Timer1.remainingTime(), 4750);

  Set("Timer", "7");
  Form.UpdateText(&List);
  EXPECT_EQ(Form.Timer1.interval(), 7000);
  // A different interval starts over, so nearly all 7000 ms remain.
  EXPECT_GT(Form.Timer1.remainingTime(), 6500) << "a new interval starts again";
}

TEST_F(TranslateForm, ACloseRequestOnlyHides) {
  TIteratorResultList List;
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.UpdateText(&List);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // Proves the close request hides the form without deleting it.
  QPointer<TTranslationForm> Alive(&Form);
  Form.windowHandle()->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(Alive);
  Form.show();
  EXPECT_TRUE(Form.isVisible());
  EXPECT_FALSE(Form.close());
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(TranslateForm, EscapeHides) {
  TIteratorResultList List;
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.UpdateText(&List);
  // Other keys leave the window shown.
  QTest::keyClick(&Form, Qt::Key_A);
  EXPECT_TRUE(Form.isVisible());
  QTest::keyClick(&Form, Qt::Key_Escape);
  EXPECT_FALSE(Form.isVisible());
}

// The bands are 10 pixels wide: on a 200 × 100 window, x 0–9 is left and 191–199 is right, and
// corners take both. Points outside give HTNOWHERE.
TEST_F(TranslateForm, HitTestBands) {
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.resize(200, 100);
  using T = TTranslationForm;
  const std::vector<std::pair<QPoint, T::THitTest>> Cases{
      {{9, 50}, T::HTLEFT},     {{10, 50}, T::HTCLIENT},   {{190, 50}, T::HTCLIENT},   {{191, 50}, T::HTRIGHT},
      {{50, 9}, T::HTTOP},      {{50, 10}, T::HTCLIENT},   {{50, 90}, T::HTCLIENT},    {{50, 91}, T::HTBOTTOM},
      {{0, 0}, T::HTTOPLEFT},   {{199, 0}, T::HTTOPRIGHT}, {{0, 99}, T::HTBOTTOMLEFT}, {{199, 99}, T::HTBOTTOMRIGHT},
      {{9, 9}, T::HTTOPLEFT},   {{191, 9}, T::HTTOPRIGHT}, {{9, 91}, T::HTBOTTOMLEFT}, {{191, 91}, T::HTBOTTOMRIGHT},
      {{-1, 50}, T::HTNOWHERE}, {{200, 50}, T::HTNOWHERE}, {{50, 100}, T::HTNOWHERE}};
  for (const auto& [Point, Expected] : Cases)
    EXPECT_EQ(Form.WMNCHitTest(Point), Expected) << Point.x() << "," << Point.y();
}

// A full-screen translation lays the window over the work area of the
// monitor under the pointer; a window of either size is full-screen.
TEST_F(TranslateForm, FullScreenIsTheSizeOfItsMonitorOrOfThatMonitorsWorkArea) {
  // Rectangles are left, top, right, bottom: the second monitor is 1280 × 1024, and the work area
  // is 1000 high.
  Fake->MonitorRects = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  Fake->WorkAreaRect = {0, 0, 3200, 1000};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  // Only the size of the monitor under the window counts. 1280 × 1000 over the first monitor and
  // 1920 × 1000 over the second are both false.
  const std::vector<std::pair<QRect, bool>> Cases{
      {{0, 0, 1920, 1080}, true},     {{0, 0, 1920, 1000}, true},    {{100, 50, 1920, 1000}, true},
      {{0, 0, 1920, 999}, false},     {{0, 0, 1919, 1000}, false},   {{0, 0, 1920, 1079}, false},
      {{1920, 0, 1280, 1024}, true},  {{1920, 0, 1280, 1000}, true}, {{0, 0, 1280, 1000}, false},
      {{1920, 0, 1920, 1000}, false},
  };
  for (const auto& [Geometry, FullScreen] : Cases) {
    Form.setGeometry(Geometry);
    EXPECT_EQ(Form.IsFullScreen(), FullScreen)
        << Geometry.x() << "," << Geometry.y() << " " << Geometry.width() << "x" << Geometry.height();
  }
}

// With a receiver, a failed paint is told to it, not thrown into the event
// loop; once while the same failure repeats.
TEST_F(TranslateForm, APaintThatFailsOnASettingIsToldOnce) {
  // Failures are sent through PaintFailed with the parser's message. The repaint of the same
  // failure adds nothing.
  Set("FontColor", "reddish");
  TIteratorResultList List{{10, 10, 100, 50, "text", 1, 4, 14}};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  QStringList Told;
  QObject::connect(&Form, &TTranslationForm::PaintFailed, [&](const QString& Message) { Told << Message; });
  Form.resize(300, 200);
  Form.UpdateText(&List);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Told.isEmpty(); }, 2000));
  Form.repaint();
  QTest::qWait(50);
  EXPECT_EQ(Told, QStringList{"'reddish' is not a valid integer value"});

  // After a paint with a valid colour, the next bad colour is told as the second message.
  Set("FontColor", "clBlack");
  Form.repaint();
  Set("FontColor", "bluish");
  Form.repaint();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Told.size() == 2; }, 2000));
  EXPECT_EQ(Told.value(1), "'bluish' is not a valid integer value");
}

TEST_F(TranslateForm, AlphaAndScreenRectangleForTheCapture) {
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.setGeometry(120, 80, 300, 200);
  EXPECT_EQ(Form.AlphaBlendValue(), 255);
  Form.SetAlphaBlendValue(0);
  EXPECT_EQ(Fake->Windows[&Form].Alpha, 0);
  EXPECT_EQ(Form.AlphaBlendValue(), 0);
  // 300 is held to 255.
  Form.SetAlphaBlendValue(300);
  EXPECT_EQ(Form.AlphaBlendValue(), 255);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // The right and bottom edges are exclusive: 120 + 300 and 80 + 200.
  EXPECT_EQ(Form.ClientScreenRect(), (TRect{120, 80, 420, 280}));
}

// Where the desktop lays window pictures on the screen, the window stays off
// the screen and its painted frame lies at its place, following its moves
// and sizes, until it is hidden.
TEST_F(TranslateForm, WherePicturesAreShownThePictureLiesAtTheWindowsPlace) {
  Fake->ShowsPictures = true;
  Set("TextBackColor", "$000000FF"); // red
  TIteratorResultList List{{10, 10, 100, 50, "", 1, 1, 14}};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.setGeometry(120, 80, 300, 200);
  Form.UpdateText(&List);
  EXPECT_TRUE(Form.isVisible());
  // The window stays off the screen, and its painted frame is given to the fake as a picture.
  EXPECT_TRUE(Form.testAttribute(Qt::WA_DontShowOnScreen));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures.count(&Form) == 1; }, 2000));
  EXPECT_EQ(Fake->Pictures[&Form].Geometry, QRect(120, 80, 300, 200));
  // Inside the box, which is red.
  EXPECT_EQ(Fake->Pictures[&Form].Picture.pixel(50, 30), qRgb(255, 0, 0));

  Form.move(400, 300);
  // A move updates the picture's place at once; a resize waits for the next paint.
  EXPECT_EQ(Fake->Pictures[&Form].Geometry, QRect(400, 300, 300, 200));
  EXPECT_EQ(Form.ClientScreenRect(), (TRect{400, 300, 700, 500}));
  Form.resize(500, 120);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures[&Form].Geometry == QRect(400, 300, 500, 120); }, 2000));
  EXPECT_EQ(Fake->Pictures[&Form].Picture.size(), QSize(500, 120));

  Form.hide();
  EXPECT_EQ(Fake->Pictures.count(&Form), 0u);
}

// A window over its whole monitor shows itself, to take the Escape its hint
// asks for; back at an area's size its picture stands in for it again. A
// desktop that fails to show the picture gets the window itself.
TEST_F(TranslateForm, AFullScreenWindowOrARefusedPictureShowsTheWindowItself) {
  Fake->ShowsPictures = true;
  TIteratorResultList List{{10, 10, 100, 50, "", 1, 1, 14}};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.setGeometry(120, 80, 300, 200);
  Form.UpdateText(&List);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures.count(&Form) == 1; }, 2000));

  // The fake's monitor size, so the window shows itself and its picture is withdrawn.
  Form.setGeometry(0, 0, 1920, 1080);
  EXPECT_TRUE(Form.isVisible());
  EXPECT_FALSE(Form.testAttribute(Qt::WA_DontShowOnScreen));
  EXPECT_EQ(Fake->Pictures.count(&Form), 0u);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));

  Form.setGeometry(120, 80, 300, 200);
  EXPECT_TRUE(Form.testAttribute(Qt::WA_DontShowOnScreen));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures.count(&Form) == 1; }, 2000));

  // Once the fake refuses pictures, the next paint brings the window itself back on screen.
  Fake->RefusePictures = true;
  Form.update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.testAttribute(Qt::WA_DontShowOnScreen); }, 2000));
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
}

// Where pictures can take the keyboard, a full-screen window's picture takes
// it, and the Escape that reaches the window closes it.
TEST_F(TranslateForm, AFullScreenPictureTakesTheKeyboardWherePicturesCan) {
  Fake->ShowsPictures = true;
  // Here, the full-screen window keeps its picture, and that picture takes the keyboard.
  Fake->PicturesTakeKeys = true;
  TIteratorResultList List{{10, 10, 100, 50, "", 1, 1, 14}};
  TTranslationForm Form(nullptr, *Ini, Desktop);
  Form.setGeometry(120, 80, 300, 200);
  Form.UpdateText(&List);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures.count(&Form) == 1; }, 2000));
  EXPECT_FALSE(Fake->Pictures[&Form].TakesKeyboard);

  Form.setGeometry(0, 0, 1920, 1080);
  EXPECT_TRUE(Form.testAttribute(Qt::WA_DontShowOnScreen));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake->Pictures[&Form].Geometry == QRect(0, 0, 1920, 1080); }, 2000));
  EXPECT_TRUE(Fake->Pictures[&Form].TakesKeyboard);

  // Posted, as an Escape would reach the window; it hides the window and removes the picture.
  QCoreApplication::postEvent(&Form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.isVisible(); }, 2000));
  EXPECT_EQ(Fake->Pictures.count(&Form), 0u);
}

} // namespace
