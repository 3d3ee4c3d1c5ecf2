#pragma once

// A pointer for tests under tests/run-sway: the headless sway has no input
// device, so nothing can click. This one is a wlroots virtual pointer on a
// Wayland connection of the test's own; while it lives the seat has a
// pointer. Header-only; link korvex_test_wayland_protocols.

#include "support/TestWaylandConnection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QPoint>
#include <QRect>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <stdexcept>
#include <string_view>

class TVirtualPointer {
public:
  // Layout is the bounding box of every output, which absolute motion spans.
  explicit TVirtualPointer(const QRect& Layout) : FLayout(Layout) {
    if (!FManager)
      throw std::runtime_error("the compositor offers no virtual pointer");
    FPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(FManager, nullptr);
    wl_display_roundtrip(FDisplay);
  }
  ~TVirtualPointer() {
    if (FPointer)
      zwlr_virtual_pointer_v1_destroy(FPointer);
    if (FManager)
      zwlr_virtual_pointer_manager_v1_destroy(FManager);
  }
  TVirtualPointer(const TVirtualPointer&) = delete;
  TVirtualPointer& operator=(const TVirtualPointer&) = delete;

  // Moves to At (layout pixels); returns once the compositor has taken it.
  void MoveTo(QPoint At) {
    zwlr_virtual_pointer_v1_motion_absolute(FPointer, ++FTime, uint32_t(At.x() - FLayout.x()),
                                            uint32_t(At.y() - FLayout.y()), uint32_t(FLayout.width()),
                                            uint32_t(FLayout.height()));
    zwlr_virtual_pointer_v1_frame(FPointer);
    wl_display_roundtrip(FDisplay);
  }

  // Moves to At and clicks the left button there.
  void Click(QPoint At) {
    MoveTo(At);
    LeftButton(WL_POINTER_BUTTON_STATE_PRESSED);
    LeftButton(WL_POINTER_BUTTON_STATE_RELEASED);
  }

  // Presses the left button at From, moves to To in a few steps and
  // releases it there.
  void Drag(QPoint From, QPoint To) {
    MoveTo(From);
    LeftButton(WL_POINTER_BUTTON_STATE_PRESSED);
    for (int Step = 1; Step <= 4; ++Step)
      MoveTo(From + (To - From) * Step / 4);
    LeftButton(WL_POINTER_BUTTON_STATE_RELEASED);
  }

private:
  void LeftButton(wl_pointer_button_state State) {
    zwlr_virtual_pointer_v1_button(FPointer, ++FTime, BTN_LEFT, State);
    zwlr_virtual_pointer_v1_frame(FPointer);
    wl_display_roundtrip(FDisplay);
  }

  QRect FLayout;
  zwlr_virtual_pointer_manager_v1* FManager = nullptr;
  zwlr_virtual_pointer_v1* FPointer = nullptr;
  uint32_t FTime = 0;
  TTestWaylandConnection FConnection{[this](wl_registry* Registry, uint32_t Name, std::string_view Interface) {
    if (Interface == zwlr_virtual_pointer_manager_v1_interface.name)
      FManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }};
  wl_display* const FDisplay = FConnection.Display();
};
