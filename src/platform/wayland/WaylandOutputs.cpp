/*
 * Tracks one Wayland output's place and size from wl_output events and, once bound, xdg-output's
 * logical events. The listener callbacks write straight into the TWaylandOutput given as user
 * data, so the object must stay at its address while its proxies live. The constructor binds
 * wl_output and, if the manager is known already, xdg-output. DescribeLogically adds xdg-output
 * when the manager arrives after the output. Rect prefers the logical values and falls back to
 * wl_output's.
 */
#include "platform/wayland/WaylandOutputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>

namespace {

template <class T> void Noop(void*, T*) {}

const wl_output_listener OutputListener = {
    .geometry =
        [](void* Data, wl_output*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
          auto* Output = static_cast<TWaylandOutput*>(Data);
          Output->GeometryX = X;
          Output->GeometryY = Y;
        },
    .mode =
        [](void* Data, wl_output*, uint32_t Flags, int32_t Width, int32_t Height, int32_t) {
          // Only the current mode sizes the output; other modes the output lists are ignored.
          if (Flags & WL_OUTPUT_MODE_CURRENT) {
            auto* Output = static_cast<TWaylandOutput*>(Data);
            Output->ModeWidth = Width;
            Output->ModeHeight = Height;
          }
        },
    .done = Noop<wl_output>,
    .scale = [](void* Data, wl_output*, int32_t Scale) { static_cast<TWaylandOutput*>(Data)->Scale = Scale; },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener XdgOutputListener = {
    .logical_position =
        [](void* Data, zxdg_output_v1*, int32_t X, int32_t Y) {
          auto* Output = static_cast<TWaylandOutput*>(Data);
          Output->HaveLogicalPosition = true;
          Output->LogicalX = X;
          Output->LogicalY = Y;
        },
    .logical_size =
        [](void* Data, zxdg_output_v1*, int32_t Width, int32_t Height) {
          auto* Output = static_cast<TWaylandOutput*>(Data);
          Output->HaveLogicalSize = true;
          Output->LogicalWidth = Width;
          Output->LogicalHeight = Height;
        },
    .done = Noop<zxdg_output_v1>,
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

} // namespace

TWaylandOutput::TWaylandOutput(wl_registry* Registry, uint32_t AName, uint32_t Version,
                               zxdg_output_manager_v1* XdgOutputs)
    : Name(AName), BoundVersion(std::min<uint32_t>(Version, 3)) {
  Output = static_cast<wl_output*>(wl_registry_bind(Registry, Name, &wl_output_interface, BoundVersion));
  wl_output_add_listener(Output, &OutputListener, this);
  DescribeLogically(XdgOutputs);
}

TWaylandOutput::~TWaylandOutput() {
  if (Xdg)
    zxdg_output_v1_destroy(Xdg);
  // From version 3 release tells the compositor the output is no longer used; below that the proxy
  // can only be destroyed on the client side.
  if (Output && BoundVersion >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(Output);
  else if (Output)
    wl_output_destroy(Output);
}

void TWaylandOutput::DescribeLogically(zxdg_output_manager_v1* XdgOutputs) {
  // The !Xdg check makes a second call do nothing, so the registry may call it for every output
  // whenever the manager appears.
  if (XdgOutputs && Output && !Xdg) {
    Xdg = zxdg_output_manager_v1_get_xdg_output(XdgOutputs, Output);
    zxdg_output_v1_add_listener(Xdg, &XdgOutputListener, this);
  }
}

QRect TWaylandOutput::Rect() const {
  const int X = HaveLogicalPosition ? LogicalX : GeometryX;
  const int Y = HaveLogicalPosition ? LogicalY : GeometryY;
  if (HaveLogicalSize)
    return {X, Y, LogicalWidth, LogicalHeight};
  // Example: a 3840 x 2160 mode at scale 2 gives 1920 x 1080; max keeps a zero or negative scale
  // from dividing by zero.
  const int S = std::max(1, Scale);
  return {X, Y, ModeWidth / S, ModeHeight / S};
}
