#pragma once

// The state of a TLayerShell's connection, shared by the files that
// implement it: LayerSurface.cpp (the connection and its pictures) and
// LayerShellSeat.cpp (the seat: where the pointer is, and keys pressed).

#include "platform/wayland/LayerSurface.h"
#include "platform/wayland/WaylandOutputs.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QObject>
#include <QPoint>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TShmBuffer;

// While Korvex asks where the pointer is: a see-through surface over each
// output that takes the pointer, so that the compositor tells where the
// pointer lies on it (LayerShellSeat.cpp).
struct TPointerProbe;
// Answers those waiting for the probe with what it found and takes its
// covers away.
void FinishPointerProbe(TLayerShell::TState& Shell);

// Binds the seat global Name, whose pointer and keyboard then report to
// the connection; LoseSeat lets them go when the global goes, or with the
// connection.
void BindSeat(TLayerShell::TState& Shell, wl_registry* Registry, uint32_t Name);
void LoseSeat(TLayerShell::TState& Shell);

struct TPointerProbe {
  struct TCover {
    TCover() = default;
    // Takes the cover off the screen.
    ~TCover();
    TCover(const TCover&) = delete;
    TCover& operator=(const TCover&) = delete;
    TLayerShell::TState* Shell = nullptr;
    wl_surface* Surface = nullptr;
    zwlr_layer_surface_v1* Layer = nullptr;
    QPoint Origin; // of its output, in layout pixels
    std::unique_ptr<TShmBuffer> Buffer;
  };
  std::vector<std::unique_ptr<TCover>> Covers;
  // Who asked, answered together.
  std::vector<std::function<void(std::optional<QPoint>)>> Waiting;
  // Where the compositor said the pointer is.
  std::optional<QPoint> Where;
};

struct TLayerShell::TState {
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  zwlr_layer_shell_v1* Shell = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  std::vector<std::unique_ptr<TWaylandOutput>> Outputs;
  // The seat, its pointer, which tells where the pointer is over a surface
  // of this connection, and its keyboard (LayerShellSeat.cpp); none while
  // the seat has none.
  wl_seat* Seat = nullptr;
  uint32_t SeatName = 0; // of its global
  wl_pointer* Pointer = nullptr;
  wl_keyboard* Keyboard = nullptr;
  // The surface that has the keyboard, and the surfaces that take it with
  // what they do with a key pressed (its evdev code).
  wl_surface* KeyboardFocus = nullptr;
  std::map<wl_surface*, std::function<void(uint32_t)>> KeyTakers;
  std::unique_ptr<TPointerProbe> Probe;
  uint64_t ProbeRound = 0; // which probe a time limit belongs to
  // Calls deferred out of the compositor's events end with the connection.
  QObject Events;
  std::unique_ptr<QSocketNotifier> Readable, Writable;
  bool Lost = false;
  QString Why;

  ~TState() {
    Readable.reset();
    Writable.reset();
    Probe.reset();
    if (Seat)
      LoseSeat(*this);
    Outputs.clear();
    if (XdgOutputs)
      zxdg_output_manager_v1_destroy(XdgOutputs);
    if (Shell)
      zwlr_layer_shell_v1_destroy(Shell);
    if (Shm)
      wl_shm_destroy(Shm);
    if (Compositor)
      wl_compositor_destroy(Compositor);
    if (Registry)
      wl_registry_destroy(Registry);
    if (Display)
      wl_display_disconnect(Display);
  }

  void Fail() {
    if (Lost)
      return;
    Lost = true;
    const int Code = Display ? wl_display_get_error(Display) : 0;
    Why = Code ? QStringLiteral("the Wayland connection of the overlay failed: %1")
                     .arg(QString::fromLocal8Bit(strerror(Code)))
               : QStringLiteral("the Wayland connection of the overlay was lost");
    if (Probe)
      QTimer::singleShot(0, &Events, [this] { FinishPointerProbe(*this); });
    // A failed connection's socket stays readable: no more notices.
    if (Readable)
      Readable->setEnabled(false);
    if (Writable)
      Writable->setEnabled(false);
  }

  // Sends what has been asked; what the socket cannot take now goes once it
  // can (Writable).
  void Flush() {
    if (Lost)
      return;
    if (wl_display_flush(Display) >= 0) {
      Writable->setEnabled(false);
      return;
    }
    if (errno == EAGAIN)
      Writable->setEnabled(true);
    else
      Fail();
  }

  void ReadEvents() {
    if (Lost)
      return;
    // prepare_read refuses while events wait in the queue: they are
    // dispatched first, and the socket is read at its next notice.
    if (wl_display_prepare_read(Display) == 0 && wl_display_read_events(Display) < 0)
      return Fail();
    if (wl_display_dispatch_pending(Display) < 0)
      return Fail();
    Flush();
  }

  const TWaylandOutput* OutputFor(const QRect& Area) const {
    const TWaylandOutput* Best = nullptr;
    int64_t BestOverlap = 0;
    for (const auto& Output : Outputs) {
      const QRect Rect = Output->Rect();
      if (Rect.contains(Area.topLeft()))
        return Output.get();
      const QRect Overlap = Rect & Area;
      const int64_t Size = Overlap.isEmpty() ? 0 : int64_t(Overlap.width()) * Overlap.height();
      if (Size > BestOverlap) {
        Best = Output.get();
        BestOverlap = Size;
      }
    }
    return Best;
  }
};
