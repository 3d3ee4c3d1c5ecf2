/*
 * Writes the program's commands into GNOME's custom keyboard shortcuts by running the gsettings
 * tool as a child process. KorvexShortcuts builds one entry per command, pairing it with a hotkey
 * and a shell-quoted command line. WriteGnomeShortcuts reads the current list of custom-keybinding
 * paths and decodes it with ParseGVariantStrings. It then sets name, command and binding under
 * each entry's own path, turning hotkeys into GNOME accelerators with GnomeAccelerator. Last, it
 * writes back the list with any new paths appended.
 */
#include "app/GnomeShortcuts.h"

#include <QProcess>
#include <QRegularExpression>

#include <iterator>
#include <utility>

namespace {

const QString MediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// Each entry's path is this base plus its Id and a trailing slash, for example
// ".../custom-keybindings/korvex-translate/".
const QString EntryBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/korvex-");
// The limit applies to starting and to finishing separately, so one call can wait up to twice this
// long.
constexpr int GsettingsTimeoutMs = 10000;

// Runs gsettings with Arguments; its standard output, or an error.
bool RunGsettings(const QStringList& Arguments, QString* Output, QString* Error) {
  QProcess Tool;
  Tool.start(QStringLiteral("gsettings"), Arguments);
  if (!Tool.waitForStarted(GsettingsTimeoutMs)) {
    *Error = QStringLiteral("gsettings를 실행할 수 없습니다 (%1).").arg(Tool.errorString());
    return false;
  }
  if (!Tool.waitForFinished(GsettingsTimeoutMs)) {
    // After a timeout the process is killed and waited for, so it has ended before Tool is
    // destroyed.
    Tool.kill();
    Tool.waitForFinished();
    *Error = QStringLiteral("gsettings가 응답하지 않습니다.");
    return false;
  }
  // A crash counts as a failure too; the message names the subcommand, the first argument, such as
  // "set".
  if (Tool.exitStatus() != QProcess::NormalExit || Tool.exitCode() != 0) {
    *Error = QStringLiteral("gsettings %1 실패: %2")
                 .arg(Arguments.value(0), QString::fromUtf8(Tool.readAllStandardError()).trimmed());
    return false;
  }
  if (Output)
    *Output = QString::fromUtf8(Tool.readAllStandardOutput()).trimmed();
  return true;
}

// A GVariant string literal: quoted, with its quotes and backslashes escaped.
QString GVariantString(const QString& Text) {
  QString Escaped = Text;
  // Backslashes are doubled before quotes are escaped; in the other order the backslash added
  // before a quote would be doubled too. For example, a'b becomes 'a\'b'.
  Escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  Escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + Escaped + QLatin1Char('\'');
}

// Program quoted for the shell-like parsing GNOME does of a command line.
QString ShellQuoted(const QString& Program) {
  // Plain paths pass unchanged; anything else is single-quoted, with each quote closed, escaped
  // and reopened: it's becomes 'it'\''s'.
  static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
  if (Plain.match(Program).hasMatch())
    return Program;
  QString Quoted = Program;
  Quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + Quoted + QLatin1Char('\'');
}

} // namespace

std::vector<TDesktopShortcut> KorvexShortcuts(const QString& Program, const QStringList& HotKeys) {
  const struct {
    const char* Id;
    QString Name;
  } Commands[] = {
      {"select-translate", QStringLiteral("Korvex: 선택 후 번역")},
      {"translate", QStringLiteral("Korvex: 번역")},
      {"auto-translate", QStringLiteral("Korvex: 자동 번역")},
      {"full-screen", QStringLiteral("Korvex: 전체화면 번역")},
      {"mouse-translate", QStringLiteral("Korvex: 마우스 번역")},
  };
  std::vector<TDesktopShortcut> Shortcuts;
  // HotKeys.value gives an empty string past the end of the list, and GnomeAccelerator turns that
  // into an empty binding.
  for (int I = 0; I < int(std::size(Commands)); ++I) {
    const QString Id = QString::fromLatin1(Commands[I].Id);
    Shortcuts.push_back(
        {Id, Commands[I].Name, HotKeys.value(I), ShellQuoted(Program) + QStringLiteral(" --command ") + Id});
  }
  return Shortcuts;
}

// Every part but the last must be a known modifier. The last part must be one letter-or-digit key
// name. "Ctrl+Alt+C" gives "<Control><Alt>c", while "Ctrl+Alt", "Ctrl+" and "Hyper+C" give empty.
QString GnomeAccelerator(const QString& Keys) {
  const QStringList Parts = Keys.split(QLatin1Char('+'));
  if (Keys.trimmed().isEmpty())
    return {};
  QString Accelerator;
  for (int I = 0; I + 1 < Parts.size(); ++I) {
    const QString Modifier = Parts[I].trimmed().toLower();
    if (Modifier == QLatin1String("ctrl") || Modifier == QLatin1String("control"))
      Accelerator += QStringLiteral("<Control>");
    else if (Modifier == QLatin1String("alt"))
      Accelerator += QStringLiteral("<Alt>");
    else if (Modifier == QLatin1String("shift"))
      Accelerator += QStringLiteral("<Shift>");
    else if (Modifier == QLatin1String("win") || Modifier == QLatin1String("meta") ||
             Modifier == QLatin1String("super"))
      Accelerator += QStringLiteral("<Super>");
    else
      return {};
  }
  const QString Key = Parts.last().trimmed();
  static const QRegularExpression Modifier(QStringLiteral("^(ctrl|control|alt|shift|win|meta|super)$"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (Modifier.match(Key).hasMatch())
    return {}; // modifiers alone
  static const QRegularExpression KeyName(QStringLiteral("^[A-Za-z0-9]+$"));
  if (!KeyName.match(Key).hasMatch())
    return {};
  // Letters are GDK's lower-case key names; F1, Home and the like keep theirs.
  return Accelerator + (Key.size() == 1 ? Key.toLower() : Key);
}

QStringList ParseGVariantStrings(const QString& Printed) {
  QString Text = Printed.trimmed();
  // gsettings prints an empty string array with its type prefix, "@as []".
  if (Text.startsWith(QLatin1String("@as")))
    Text = Text.mid(3).trimmed();
  if (!Text.startsWith(QLatin1Char('[')) || !Text.endsWith(QLatin1Char(']')))
    return {};
  QStringList Strings;
  // Each match is one quoted item whose escaped characters are skipped over. Only the two escapes
  // that GVariantString writes are undone.
  static const QRegularExpression Item(QStringLiteral(R"('((?:[^'\\]|\\.)*)')"));
  for (auto It = Item.globalMatch(Text); It.hasNext();) {
    QString Value = It.next().captured(1);
    Value.replace(QLatin1String("\\'"), QLatin1String("'"));
    Value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    Strings << Value;
  }
  return Strings;
}

bool WriteGnomeShortcuts(const std::vector<TDesktopShortcut>& Shortcuts, QString* Error) {
  QString Listed;
  if (!RunGsettings({QStringLiteral("get"), MediaKeys, QStringLiteral("custom-keybindings")}, &Listed, Error))
    return false;
  QStringList Paths = ParseGVariantStrings(Listed);
  for (const TDesktopShortcut& Shortcut : Shortcuts) {
    const QString Binding = GnomeAccelerator(Shortcut.Keys);
    const QString Path = EntryBase + Shortcut.Id + QLatin1Char('/');
    const QString Schema = MediaKeys + QStringLiteral(".custom-keybinding:") + Path;
    // The three keys are written one gsettings call at a time. A failure returns at once, keeping
    // earlier writes and leaving the list unchanged.
    for (const auto& [Key, Value] :
         {std::pair{QStringLiteral("name"), Shortcut.Name}, std::pair{QStringLiteral("command"), Shortcut.Command},
          std::pair{QStringLiteral("binding"), Binding}})
      if (!RunGsettings({QStringLiteral("set"), Schema, Key, GVariantString(Value)}, nullptr, Error))
        return false;
    // Existing paths are not added again, so writing twice keeps one list entry per Id.
    if (!Paths.contains(Path))
      Paths << Path;
  }
  QStringList Items;
  for (const QString& Path : Paths)
    Items << GVariantString(Path);
  // Gives a list such as ['/a/', '/b/'], which gsettings parses as an array of strings.
  const QString List = QLatin1Char('[') + Items.join(QStringLiteral(", ")) + QLatin1Char(']');
  return RunGsettings({QStringLiteral("set"), MediaKeys, QStringLiteral("custom-keybindings"), List}, nullptr, Error);
}
