#pragma once

#include <QRect>

#include <cstdint>
#include <memory>

struct wl_output;
struct wl_registry;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// One output of a Wayland connection as wl_output and, where the compositor
// offers it, xdg-output describe it. Its events arrive with the
// connection's.
struct TWaylandOutput {
  // Binds the output global Name (advertised at Version); XdgOutputs may be
  // null, and DescribeLogically adds xdg-output once it is bound.
  TWaylandOutput(wl_registry* Registry, uint32_t Name, uint32_t Version, zxdg_output_manager_v1* XdgOutputs);
  ~TWaylandOutput();
  TWaylandOutput(const TWaylandOutput&) = delete;
  TWaylandOutput& operator=(const TWaylandOutput&) = delete;

  void DescribeLogically(zxdg_output_manager_v1* XdgOutputs);
  // The output in layout coordinates: xdg-output's logical view where
  // there is one, else wl_output's position and mode over its scale.
  QRect Rect() const;

  const uint32_t Name; // of the global
  wl_output* Output = nullptr;
  zxdg_output_v1* Xdg = nullptr;
  uint32_t BoundVersion = 0;
  // wl_output's own view: position and the current mode in pixels.
  int GeometryX = 0, GeometryY = 0, ModeWidth = 0, ModeHeight = 0, Scale = 1;
  // xdg-output's logical view, which is the layout's.
  bool HaveLogicalPosition = false, HaveLogicalSize = false;
  int LogicalX = 0, LogicalY = 0, LogicalWidth = 0, LogicalHeight = 0;
};
