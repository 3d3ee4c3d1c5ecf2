/*
 * Shows a one-time, non-blocking notice in a Wayland session. It explains how screen capture works
 * for the detected TWaylandUse and lists the `--command` lines to bind to desktop shortcuts. On
 * GNOME it adds a button that builds shortcuts from the five hotkey settings, writes them on a
 * detached thread and reports the outcome through a queued call on qApp. The WaylandNotice setting
 * gates the notice and is cleared once the box finishes, unless the application is quitting.
 */
#include "app/WaylandNotice.h"

#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/GnomeShortcuts.h"
#include "app/UnitFormOCR.h"
#include "settings/ConfigIni.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <thread>

namespace {

bool IsGnome(const QProcessEnvironment& Environment) {
  // This is a substring test, so a colon-separated list such as "ubuntu:GNOME" also matches.
  return Environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// The launcher beside this program, which the desktop's shortcuts run;
// else the one on the PATH.
QString LauncherPath() {
  const QString Beside = QCoreApplication::applicationDirPath() + QStringLiteral("/korvex");
  // When the executable is not found beside the program, the bare name is returned, and it
  // resolves only through whatever PATH the shortcut runner has.
  return QFileInfo(Beside).isExecutable() ? Beside : QStringLiteral("korvex");
}

// Writes the shortcuts on a thread of their own (gsettings is a process a
// write) and tells the user the outcome beside Parent.
void AddGnomeShortcuts(QWidget* Parent, std::vector<TDesktopShortcut> Shortcuts) {
  // QPointer becomes null if Parent is destroyed while gsettings runs, so the later box gets no
  // parent instead of a dangling one.
  QPointer<QWidget> Owner = Parent;
  std::thread([Owner, Shortcuts = std::move(Shortcuts)] {
    QString Error;
    const bool Written = WriteGnomeShortcuts(Shortcuts, &Error);
    // Widgets must be made on the GUI thread, so the result is queued to qApp's event loop rather
    // than shown from this thread.
    QMetaObject::invokeMethod(
        qApp,
        [Owner, Written, Error] {
          // Nothing is shown once shutdown has begun.
          if (TApplication::Quitting())
            return;
          if (!Written) {
            ShowErrorBox(QStringLiteral("GNOME 단축키를 등록하지 못했습니다. %1").arg(Error), Owner);
            return;
          }
          auto* Box = new QMessageBox(QMessageBox::Information, ApplicationTitle,
                                      QStringLiteral("GNOME 사용자 지정 단축키에 Korvex 명령 다섯 개를 등록했습니다. "
                                                     "설정 → 키보드 → 사용자 지정 단축키에서 바꿀 수 있습니다."),
                                      QMessageBox::Ok, Owner);
          // Nothing else deletes the box, so closing it frees it.
          Box->setAttribute(Qt::WA_DeleteOnClose);
          Box->setWindowModality(Qt::NonModal);
          Box->show();
        },
        Qt::QueuedConnection);
  }).detach();
}

} // namespace

bool IsWaylandSession(const QProcessEnvironment& Environment) {
  // Either signal is enough: an exact, case-insensitive "wayland" session type, or any non-empty
  // WAYLAND_DISPLAY.
  return Environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
             0 ||
         !Environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

void ShowWaylandNoticeOnce(QWidget* Parent, TConfigIni& Settings, const TWaylandUse& Use,
                           const QProcessEnvironment& Environment) {
  // The notice appears only while the stored flag is still true and the session is Wayland.
  if (!IsWaylandSession(Environment) || !Settings.Read(Settings::WaylandNotice))
    return;
  const QString Bindings =
      QStringLiteral("전역 단축키는 X11 창에 포커스가 있을 때만 동작합니다. 단축키는 데스크톱의 단축키 설정에서 "
                     "다음 명령에 연결하세요 (sway: bindsym Ctrl+Alt+j exec korvex --command select-translate):\n"
                     "  korvex --command select-translate\n"
                     "  korvex --command translate\n"
                     "  korvex --command auto-translate\n"
                     "  korvex --command full-screen\n"
                     "  korvex --command mouse-translate");
  QString Title, Text;
  // PortalCopy is tested first, so when both copy methods are set, the portal text is shown.
  if (Use.PortalCopy) {
    Title = QStringLiteral("Wayland 세션에서는 Korvex가 화면 캡처 포털을 통해 화면을 캡처합니다.");
    Text = IsGnome(Environment)
               ? QStringLiteral("처음 화면을 캡처할 때 GNOME이 Korvex에 화면 캡처를 허용할지 한 번 묻습니다. "
                                "'허용'을 누르면 다음부터는 묻지 않습니다. 포털을 통한 캡처는 한 번에 1초 "
                                "정도 걸립니다.\n\n")
               : QStringLiteral("포털을 통한 캡처는 컴포지터를 통한 캡처보다 느립니다.\n\n");
    Text += Bindings;
  } else if (Use.CompositorCopy) {
    Title = QStringLiteral("Wayland 세션에서는 Korvex가 컴포지터를 통해 화면을 캡처합니다.");
    Text = QStringLiteral("Wayland 창과 X11 창이 모두 캡처됩니다. Korvex의 창은 XWayland를 통해 표시됩니다.\n\n") +
           Bindings;
  } else {
    Title = QStringLiteral("Wayland 세션에서는 Korvex가 XWayland를 통해 동작합니다.");
    Text = QStringLiteral("이 데스크톱에서는 XWayland를 통한 화면 캡처가 Wayland 창과 X11 창 모두 검게 나오므로 "
                          "글자를 읽을 수 없습니다 (원인: %1).\n\n")
               .arg(Use.WhyXWayland.isEmpty() ? QStringLiteral("알 수 없음") : Use.WhyXWayland) +
           Bindings;
  }
  // This note is added after whichever of the three branches ran.
  if (!Use.PointerAnywhere)
    Text += QStringLiteral("\n\n이 데스크톱은 Wayland 창 위의 마우스 포인터 위치를 알려 주지 않으므로, 마우스 번역은 "
                           "포인터가 X11 창 위에 있을 때만 포인터 아래의 문단을 번역합니다.");
  auto* Box = new QMessageBox(QMessageBox::Information, ApplicationTitle, Title, QMessageBox::Ok, Parent);
  Box->setInformativeText(Text);
  Box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Box->setAttribute(Qt::WA_DeleteOnClose);
  Box->setWindowModality(Qt::NonModal);
  // On GNOME the shortcuts can be written for the user, once asked.
  if (IsGnome(Environment)) {
    QPushButton* Add = Box->addButton(QStringLiteral("GNOME 단축키로 등록"), QMessageBox::AcceptRole);
    // The hotkeys are read once, when the notice opens, and are copied into the button's handler.
    const QStringList HotKeys = {Settings.Read(Settings::HotKey1), Settings.Read(Settings::HotKey2),
                                 Settings.Read(Settings::HotKey3), Settings.Read(Settings::HotKey4),
                                 Settings.Read(Settings::HotKey5)};
    // Using Box as the context ties this connection's lifetime to the box.
    QObject::connect(Add, &QPushButton::clicked, Box,
                     [Parent, HotKeys] { AddGnomeShortcuts(Parent, KorvexShortcuts(LauncherPath(), HotKeys)); });
  }
  // Read to the end: OK, Escape or the close button. A program that ends
  // with the notice still open shows it again next time.
  QObject::connect(Box, &QMessageBox::finished, Box, [&Settings] {
    // Settings is captured by reference, so it must outlive the box. A box closed because the
    // program is quitting leaves the flag set, so the notice shows again next start.
    if (!TApplication::Quitting())
      Settings.Write(Settings::WaylandNotice, false);
  });
  // show() returns at once, so the caller's startup continues with the notice open.
  Box->show();
}
