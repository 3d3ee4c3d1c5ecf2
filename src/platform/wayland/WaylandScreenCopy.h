#pragma once

#include "core/GlobalTypes.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct wl_display;

// What a compositor offers to a client, as far as Korvex cares.
struct TWaylandOffer {
  bool Shm = false;
  uint32_t ScreenCopyVersion = 0; // zwlr_screencopy_manager_v1; 0 when missing
  bool XdgOutput = false;
  bool LayerShell = false;
  int Outputs = 0;
};

// Copies of the screen through the wlroots screen-copy protocol, on a
// Wayland connection of Korvex's own (Qt itself runs through XWayland).
// Each output is copied into shared memory and laid at its place in the
// compositor's layout, which is the screen XWayland shows and the one
// Korvex's coordinates are in.
class TWaylandScreenCopy {
public:
  // Connects to the compositor of WAYLAND_DISPLAY; nullptr with Error when
  // none answers. Offer tells what it offers even then, as far as known.
  static std::unique_ptr<TWaylandScreenCopy> Connect(QString* Error, TWaylandOffer* Offer = nullptr);
  ~TWaylandScreenCopy();
  TWaylandScreenCopy(const TWaylandScreenCopy&) = delete;
  TWaylandScreenCopy& operator=(const TWaylandScreenCopy&) = delete;

  const TWaylandOffer& Offer() const;
  // Whether copies can be made: screen copy and shared memory offered, and
  // the connection still alive.
  bool CanCopy() const;

  // The outputs in layout coordinates, in the order the compositor named them.
  std::vector<TRect> Outputs();

  // Format_RGB32 copy of Rect (Right and Bottom exclusive); parts outside
  // every output are black. A null image with Error set when the compositor
  // refused or did not answer within a few seconds.
  QImage Copy(const TRect& Rect, QString* Error);

  // What the compositor has drawn anew since the watch began, from the
  // damage the screen-copy protocol (version 2 or later) reports.
  class TDamageWatch {
  public:
    virtual ~TDamageWatch() = default;
    // Reads what has arrived, waiting up to Limit for more. False when the
    // watch cannot see damage (the connection is lost, or the compositor
    // reports none): the caller then must not wait for it.
    virtual bool Poll(std::chrono::milliseconds Limit) = 0;
    // Everything reported as drawn since the watch began, layout pixels.
    virtual QRegion Drawn() const = 0;
    // When something within Region was last reported drawn; the watch's
    // start when nothing was.
    virtual std::chrono::steady_clock::time_point LastDrawnIn(const QRegion& Region) const = 0;
  };
  // A watch on the outputs Area touches; nullptr when the compositor cannot
  // report damage.
  std::unique_ptr<TDamageWatch> WatchDamage(const QRect& Area);

  // The connection's state, opaque here (WaylandScreenCopy.cpp).
  struct TState;

private:
  TWaylandScreenCopy();
  std::unique_ptr<TState> FState;
  class TWatch;
};
