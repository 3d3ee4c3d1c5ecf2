#pragma once

// Runs a sway command on the windows whose title is Title ("floating
// enable, move absolute position 100 200"), for tests and benchmarks under
// tests/run-sway; true when sway carried it out. sway's answer is not
// printed. Header-only.

#include <QProcess>
#include <QString>

inline bool SwayCommand(const QString& Title, const QString& Command) {
  QProcess Sway;
  Sway.start(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"^%1$\"] %2").arg(Title, Command)});
  return Sway.waitForFinished(10000) && Sway.exitStatus() == QProcess::NormalExit && Sway.exitCode() == 0;
}
