#pragma once

#include <QProcessEnvironment>

class QWidget;
class TConfigIni;

// A desktop session on Wayland, where Korvex's windows go through XWayland.
bool IsWaylandSession(const QProcessEnvironment& Environment);

// How Korvex reaches a Wayland desktop: the screen copied through the
// compositor or through the Screenshot portal, or everything through
// XWayland (whose copies are black) and why.
struct TWaylandUse {
  bool CompositorCopy = false;
  QString WhyXWayland;
  bool PortalCopy = false;
  // Mouse translation finds the pointer over Wayland windows too.
  bool PointerAnywhere = false;
};

// Under Wayland, tells the user once what works there and how to bind the
// `--command` names to the desktop's own shortcuts: a message beside Parent
// that does not hold anything up. Reading it to the end (OK or its close
// button) clears [General] WaylandNotice, so it is not shown again.
void ShowWaylandNoticeOnce(QWidget* Parent, TConfigIni& Settings, const TWaylandUse& Use,
                           const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment());
