// GNOME's custom shortcuts as Korvex writes them, through the real gsettings
// tool on GLib's key-file backend in a folder of the test's own.
#include "app/GnomeShortcuts.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The cases cover modifiers in any letter case and with spaces around the plus signs. They also
// cover each input that must give an empty accelerator: empty text, the unknown modifier "Hyper",
// a missing key, modifiers alone, and the apostrophe key.
TEST(GnomeAccelerator, ConfigHotKeysBecomeGnomeAccelerators) {
  const struct {
    const char* Keys;
    const char* Expected;
  } Cases[] = {
      {"Ctrl+Alt+C", "<Control><Alt>c"},
      {"Shift+F5", "<Shift>F5"},
      {"win+z", "<Super>z"},
      {"Ctrl + Alt + 7", "<Control><Alt>7"},
      {"", ""},
      {"Hyper+C", ""},
      {"Ctrl+", ""},
      {"Ctrl+Alt", ""},
      {"Ctrl+'", ""},
  };
  // Streaming Case.Keys names the failing input in the message.
  for (const auto& Case : Cases)
    EXPECT_EQ(GnomeAccelerator(QString::fromUtf8(Case.Keys)), QString::fromUtf8(Case.Expected)) << Case.Keys;
}

// The first case is gsettings' typed empty array, and the third has an escaped quote that must
// come back unescaped. Text that is no list at all, like an error message, gives an empty list.
TEST(ParseGVariantStrings, ReadsWhatGsettingsPrints) {
  EXPECT_EQ(ParseGVariantStrings(QStringLiteral("@as []")), QStringList());
  EXPECT_EQ(ParseGVariantStrings(QStringLiteral("['/a/', '/b/']")), (QStringList{"/a/", "/b/"}));
  EXPECT_EQ(ParseGVariantStrings(QStringLiteral(R"(['/it\'s/'])")), QStringList{"/it's/"});
  EXPECT_EQ(ParseGVariantStrings(QStringLiteral("No such schema")), QStringList());
}

// SetUp points gsettings at the key-file backend inside a fresh temporary folder, so each test
// starts from empty settings and the user's real ones stay untouched.
class GnomeShortcuts : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Config.isValid());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
  }
  void TearDown() override {
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
  }
  // The call waits up to 10 seconds. On a timeout the test goes on with whatever output was read.
  // The output is trimmed so that comparisons ignore the trailing newline.
  static QString Gsettings(const QStringList& Arguments) {
    QProcess Tool;
    Tool.start(QStringLiteral("gsettings"), Arguments);
    EXPECT_TRUE(Tool.waitForFinished(10000));
    return QString::fromUtf8(Tool.readAllStandardOutput()).trimmed();
  }
  // gsettings prints GVariant text, so a string value comes back quoted, e.g. 'abc'.
  static QString Entry(const QString& Id, const QString& Key) {
    return Gsettings({"get",
                      "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/gnome/settings-daemon/"
                      "plugins/media-keys/custom-keybindings/korvex-" +
                          Id + "/",
                      Key});
  }
  QTemporaryDir Config;
};

// One entry of the user's own plus Korvex's five gives 6. Appending on the second write would give
// 11, and the user's entry must stay first.
TEST_F(GnomeShortcuts, WritesTheFiveBesideTheUsersOwnAndReplacesThemWhenWrittenAgain) {
  const QString Own = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
  Gsettings({"set", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings", "['" + Own + "']"});

  // The space and apostrophe in the path exercise shell quoting. The apostrophe becomes '\'' and
  // gsettings' printing then doubles the backslash.
  const QString Program = QStringLiteral("/opt/my apps/korvex's/korvex");
  const QStringList HotKeys = {"Ctrl+Alt+C", "Ctrl+Alt+T", "Ctrl+Alt+A", "Ctrl+Alt+F", "Ctrl+Alt+Z"};
  QString Error;
  ASSERT_TRUE(WriteGnomeShortcuts(KorvexShortcuts(Program, HotKeys), &Error)) << Error.toStdString();
  ASSERT_TRUE(WriteGnomeShortcuts(KorvexShortcuts(Program, {"Ctrl+Shift+X"}), &Error)) << Error.toStdString();

  const QStringList Listed =
      ParseGVariantStrings(Gsettings({"get", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"}));
  ASSERT_EQ(Listed.size(), 6) << Listed.join(' ').toStdString();
  EXPECT_EQ(Listed[0], Own);
  EXPECT_EQ(Entry("select-translate", "binding"), "'<Control><Shift>x'") << "written again, not added";
  EXPECT_EQ(Entry("translate", "binding"), "''") << "no hotkey given this time";
  // The command as GNOME parses it: the program's path quoted for the shell.
  EXPECT_EQ(Entry("full-screen", "command"), R"("'/opt/my apps/korvex'\\''s/korvex' --command full-screen")");
  EXPECT_EQ(Entry("mouse-translate", "name"), "'Korvex: 마우스 번역'");
}

// Pointing XDG_DATA_DIRS at the empty folder hides the installed schemas from gsettings. The old
// value is put back straight after the call, since TearDown leaves this variable alone.
TEST_F(GnomeShortcuts, WithoutGnomesSchemaNothingIsWrittenAndTheReasonIsGiven) {
  const QByteArray DataDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", Config.path().toLocal8Bit()); // holds no schemas
  QString Error;
  EXPECT_FALSE(WriteGnomeShortcuts(KorvexShortcuts("korvex", {"Ctrl+Alt+C"}), &Error));
  qputenv("XDG_DATA_DIRS", DataDirs);
  EXPECT_TRUE(Error.contains("gsettings")) << Error.toStdString();
}

} // namespace
