#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// GNOME under Wayland grabs no keys for an XWayland client: the desktop's
// own custom shortcuts run Korvex's commands instead. These write them into
// GNOME's settings (org.gnome.settings-daemon.plugins.media-keys) through
// the `gsettings` tool, beside the user's own shortcuts.

// A shortcut that runs one of Korvex's commands.
struct TDesktopShortcut {
  QString Id;      // part of the entry's path, unique among Korvex's: "translate"
  QString Name;    // shown in GNOME's settings
  QString Keys;    // as in Config.ini's hotkeys: "Ctrl+Alt+C"
  QString Command; // the command line run
};

// The five commands with the hotkeys of Config.ini; Program is the path of
// the `korvex` executable.
std::vector<TDesktopShortcut> KorvexShortcuts(const QString& Program, const QStringList& HotKeys);

// "Ctrl+Alt+C" as GNOME writes it, "<Control><Alt>c"; empty for a key
// GNOME could not bind (none given, an unknown modifier).
QString GnomeAccelerator(const QString& Keys);

// The paths of a GVariant array of strings as gsettings prints it:
// "['/a/', '/b/']" or "@as []". Empty for anything else.
QStringList ParseGVariantStrings(const QString& Printed);

// Writes Shortcuts as GNOME custom shortcuts, each under a path of its own
// named by its Id, and adds them to the list GNOME reads; the user's other
// shortcuts stay, and writing again replaces Korvex's own. Runs `gsettings`
// a few times and waits for it: call it off the GUI thread. False with a
// message in Error when gsettings is missing, the schema is not installed
// (not GNOME), or a write fails.
bool WriteGnomeShortcuts(const std::vector<TDesktopShortcut>& Shortcuts, QString* Error);
