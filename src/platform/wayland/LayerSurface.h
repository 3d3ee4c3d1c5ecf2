#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TLayerSurface;

// Pictures that the compositor lays on the screen through the wlroots layer
// shell, on a Wayland connection of Korvex's own. Qt's windows go through
// XWayland, and compositors such as sway place XWayland windows themselves;
// a layer surface stays where it is put. The connection's events are read
// on the GUI thread as they arrive (a socket notifier), so nothing here
// waits for the compositor.
class TLayerShell {
public:
  // Connects to the compositor of WAYLAND_DISPLAY; nullptr with Error when
  // none answers or it offers no layer shell. Needs the Qt application.
  static std::unique_ptr<TLayerShell> Connect(QString* Error);
  ~TLayerShell();
  TLayerShell(const TLayerShell&) = delete;
  TLayerShell& operator=(const TLayerShell&) = delete;

  // False once the connection has failed; Error says why.
  bool Usable() const;
  QString Error() const;

  // A surface of this connection, hidden at first. It must not outlive the
  // connection.
  std::unique_ptr<TLayerSurface> CreateSurface();

  // The outputs as the compositor lays them out, in layout pixels; none
  // until it has told.
  std::vector<QRect> OutputRects() const;

  // Finds where the pointer is, over whichever window, and runs Found with
  // it (layout pixels) on the GUI thread; with nullopt when the compositor
  // has not told within Limit, or the seat has no pointer. A compositor
  // tells a client where the pointer is only over the client's own
  // surfaces: for that moment a see-through surface covers every output,
  // and a click then would land on it.
  void FindPointer(std::chrono::milliseconds Limit, std::function<void(std::optional<QPoint>)> Found);

  // Whether the seat has a keyboard, so that a surface can take it.
  bool HasKeyboard() const;

  // The connection's state, opaque here (LayerShellState.h).
  struct TState;

private:
  TLayerShell();
  std::unique_ptr<TState> FState;
};

// One picture on the overlay layer of an output: above every window and
// panel (exclusive zone -1, so panels do not push it aside), anchored at the
// output's top-left corner with margins that put it where it is asked to be.
// It lets all pointer input through to what lies beneath and takes the
// keyboard only when asked to (TakeKeyboard).
class TLayerSurface {
public:
  ~TLayerSurface();
  TLayerSurface(const TLayerSurface&) = delete;
  TLayerSurface& operator=(const TLayerSurface&) = delete;

  // Shows Picture (ARGB32 premultiplied; its size is the surface's) with
  // its top-left corner at TopLeft, in layout pixels, on the output that
  // holds that point, or where none does, the one it overlaps most; a
  // picture off every output is hidden. The compositor shows it with its
  // next frame. False when the connection has failed or no shared memory
  // could be had for the picture.
  bool Show(const QImage& Picture, QPoint TopLeft);
  // Takes the picture off the screen (the compositor's next frame).
  void Hide();
  // With OnKeyPress, the surface takes the keyboard (exclusively, as a
  // full-screen window that must catch Escape) from its next Show on, and
  // each key pressed on it is passed on, by its evdev code; without, it
  // never takes the keyboard.
  void TakeKeyboard(std::function<void(uint32_t)> OnKeyPress);
  bool IsShown() const;
  // Whether the compositor has drawn the last picture shown: it has sent
  // the frame event that the picture's commit asked for.
  bool Drawn() const;

private:
  friend class TLayerShell;
  friend struct TLayerSurfaceEvents;
  explicit TLayerSurface(TLayerShell::TState& Shell);
  struct TState;
  std::unique_ptr<TState> FState;
};
