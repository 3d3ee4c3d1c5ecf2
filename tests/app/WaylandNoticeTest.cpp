/*
 * Tests the Wayland notice helpers: IsWaylandSession decides from a given process environment
 * whether the session is Wayland, and ShowWaylandNoticeOnce shows a non-modal message box on such
 * a session while a stored setting still allows it. The setting is cleared once the user presses
 * Ok. The tests find the box among Qt's top-level widgets and check its texts against the
 * TWaylandUse passed in and the desktop named in XDG_CURRENT_DESKTOP. Under GNOME they also press
 * the button that writes the shortcuts into a GLib key file.
 */
#include "app/WaylandNotice.h"
#include "settings/ConfigIni.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds an environment holding only the one variable, so nothing from the session running the
// tests decides the result.
QProcessEnvironment Environment(const QString& Name, const QString& Value) {
  QProcessEnvironment Result;
  Result.insert(Name, Value);
  return Result;
}

// Returns the first visible message box among the top-level windows, or null; closed boxes are
// invisible and so are skipped.
QMessageBox* ShownNotice() {
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Window); Box && Box->isVisible())
      return Box;
  return nullptr;
}

TEST(WaylandNotice, RecognisesAWaylandSessionByEitherVariable) {
  EXPECT_TRUE(IsWaylandSession(Environment("XDG_SESSION_TYPE", "wayland")));
  EXPECT_TRUE(IsWaylandSession(Environment("WAYLAND_DISPLAY", "wayland-0")));
  EXPECT_FALSE(IsWaylandSession(Environment("XDG_SESSION_TYPE", "x11")));
  // A WAYLAND_DISPLAY that is set but empty does not count as a Wayland session.
  EXPECT_FALSE(IsWaylandSession(Environment("WAYLAND_DISPLAY", "")));
}

TEST(WaylandNotice, IsShownOnceWithoutHoldingAnythingUpAndNeverOnX11) {
  QTemporaryDir Dir;
  TConfigIni Settings(Dir.filePath("Config.ini"));
  QWidget Main;
  ShowWaylandNoticeOnce(&Main, Settings, {}, Environment("XDG_SESSION_TYPE", "x11"));
  EXPECT_EQ(ShownNotice(), nullptr);

  ShowWaylandNoticeOnce(&Main, Settings, {true, {}}, Environment("XDG_SESSION_TYPE", "wayland"));
  QMessageBox* Box = ShownNotice();
  ASSERT_NE(Box, nullptr);
  EXPECT_FALSE(Box->isModal()) << "the notice must not block the program";
  EXPECT_TRUE(Box->informativeText().contains("korvex --command select-translate"));
  // The setting still reads true while the box is up; it is cleared only when Ok is pressed, and
  // the check below reads a fresh TConfigIni to see the cleared value in the file.
  EXPECT_TRUE(Settings.Read(Settings::WaylandNotice)) << "not read yet";

  Box->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return ShownNotice() == nullptr; }, 2000));
  EXPECT_FALSE(TConfigIni(Dir.filePath("Config.ini")).Read(Settings::WaylandNotice));

  // With the setting now false, a second call on Wayland shows nothing.
  ShowWaylandNoticeOnce(&Main, Settings, {true, {}}, Environment("XDG_SESSION_TYPE", "wayland"));
  EXPECT_EQ(ShownNotice(), nullptr) << "shown a second time";
}

// Where the compositor cannot copy for Korvex, the notice says that copies
// come out black and why; where it can, it says nothing of the kind. Under
// GNOME the portal's one-time question is explained.
TEST(WaylandNotice, TellsWhetherTheScreenCanBeRead) {
  struct TCase {
    TWaylandUse Use;
    const char* Desktop;
    bool Black;
    bool AsksOnce;
  };
  // The last case repeats the third one's use under sway, so the portal's one-time question is
  // explained only when the desktop is GNOME.
  const TCase Cases[] = {
      {{true, {}, false}, "sway", false, false},
      {{false, QStringLiteral("no screen copy here"), false}, "KDE", true, false},
      {{false, {}, true}, "GNOME", false, true},
      {{false, {}, true}, "sway", false, false},
  };
  for (const TCase& Case : Cases) {
    QTemporaryDir Dir;
    TConfigIni Settings(Dir.filePath("Config.ini"));
    QWidget Main;
    QProcessEnvironment Session = Environment("WAYLAND_DISPLAY", "wayland-1");
    Session.insert("XDG_CURRENT_DESKTOP", Case.Desktop);
    ShowWaylandNoticeOnce(&Main, Settings, Case.Use, Session);
    QMessageBox* Box = ShownNotice();
    ASSERT_NE(Box, nullptr);
    const QString Text = Box->text() + Box->informativeText();
    EXPECT_EQ(Text.contains(QStringLiteral("검게")), Case.Black) << Text.toStdString();
    // The reason carried in the use must appear exactly when the black-copy warning does.
    EXPECT_EQ(Text.contains(QStringLiteral("no screen copy here")), Case.Black);
    EXPECT_EQ(Text.contains(QStringLiteral("한 번 묻습니다")), Case.AsksOnce) << Text.toStdString();
    EXPECT_TRUE(Text.contains("korvex --command select-translate"));
    // Deleted so that the next case's ShownNotice cannot find this box.
    delete Box;
  }
}

// Under GNOME the notice offers to write the shortcuts; asked, it writes
// them (GLib's key-file backend in a folder of the test's own) and says so.
TEST(WaylandNotice, UnderGnomeWritesTheShortcutsWhenAsked) {
  QTemporaryDir Dir;
  // GSettings is pointed at the key-file backend inside the temporary folder, so the shortcuts
  // land in a file the test reads instead of the desktop's own settings.
  qputenv("GSETTINGS_BACKEND", "keyfile");
  qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
  TConfigIni Settings(Dir.filePath("Config.ini"));
  // Ctrl+Shift+F is expected back in the key file as '<Control><Shift>f'.
  Settings.Write(Settings::HotKey4, QStringLiteral("Ctrl+Shift+F"));
  QWidget Main;
  // The desktop value may be a colon-separated list; GNOME as one entry is enough to offer the
  // button, while sway gets none.
  for (const char* Desktop : {"sway", "ubuntu:GNOME"}) {
    QProcessEnvironment Session = Environment("WAYLAND_DISPLAY", "wayland-1");
    Session.insert("XDG_CURRENT_DESKTOP", Desktop);
    // Set back to true on each pass so the notice is shown again.
    Settings.Write(Settings::WaylandNotice, true);
    ShowWaylandNoticeOnce(&Main, Settings, {true, {}}, Session);
    QMessageBox* Box = ShownNotice();
    ASSERT_NE(Box, nullptr);
    QAbstractButton* Add = nullptr;
    for (QAbstractButton* Button : Box->buttons())
      if (Button->text().contains("GNOME"))
        Add = Button;
    if (std::string(Desktop) == "sway") {
      EXPECT_EQ(Add, nullptr);
      delete Box;
      continue;
    }
    ASSERT_NE(Add, nullptr);
    Add->click();
    // Writing the shortcuts and confirming it is given up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          QMessageBox* Told = ShownNotice();
          return Told && Told->text().contains(QStringLiteral("등록했습니다"));
        },
        20000));
    delete ShownNotice();
  }
  QFile Written(Dir.filePath("glib-2.0/settings/keyfile"));
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
  const QString Keyfile = QString::fromUtf8(Written.readAll());
  EXPECT_TRUE(Keyfile.contains("binding='<Control><Shift>f'")) << Keyfile.toStdString();
  EXPECT_TRUE(Keyfile.contains("--command full-screen")) << Keyfile.toStdString();
  // The variables are removed so later tests do not run against the key-file backend.
  qunsetenv("GSETTINGS_BACKEND");
  qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
