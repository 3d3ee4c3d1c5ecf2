#pragma once

// A keyboard for tests under tests/run-sway, beside TVirtualPointer: the
// headless sway has no input device. This one is a virtual keyboard on a
// Wayland connection of the test's own, with a standard "us" keymap (the
// one XWayland uses, dumped by xkbcomp), so that the compositor and the
// programs beneath match keys as on a real keyboard. Header-only; link
// korvex_test_wayland_protocols.

#include "support/TestWaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

class TVirtualKeyboard {
public:
  TVirtualKeyboard() {
    if (!FManager || !FSeat)
      throw std::runtime_error("the compositor offers no virtual keyboard or no seat");
    FKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(FManager, FSeat);
    SendKeymap(UsKeymap());
    wl_display_roundtrip(FDisplay);
  }
  ~TVirtualKeyboard() {
    if (FKeyboard)
      zwp_virtual_keyboard_v1_destroy(FKeyboard);
    if (FManager)
      zwp_virtual_keyboard_manager_v1_destroy(FManager);
    if (FSeat)
      wl_seat_destroy(FSeat);
  }
  TVirtualKeyboard(const TVirtualKeyboard&) = delete;
  TVirtualKeyboard& operator=(const TVirtualKeyboard&) = delete;

  // Presses and releases Key (an evdev code such as KEY_ESC); returns once
  // the compositor has taken both.
  void Tap(uint32_t Key) {
    zwp_virtual_keyboard_v1_key(FKeyboard, ++FTime, Key, WL_KEYBOARD_KEY_STATE_PRESSED);
    wl_display_roundtrip(FDisplay);
    zwp_virtual_keyboard_v1_key(FKeyboard, ++FTime, Key, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(FDisplay);
  }

private:
  // XWayland's keymap, which is the standard "us" one in a session whose
  // seat had no keyboard before this one.
  static QByteArray UsKeymap() {
    QProcess Dump;
    Dump.start(QStringLiteral("xkbcomp"),
               {QStringLiteral("-xkb"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-")});
    if (!Dump.waitForFinished(10000) || Dump.exitCode() != 0)
      throw std::runtime_error("xkbcomp could not dump XWayland's keymap");
    return Dump.readAllStandardOutput();
  }

  void SendKeymap(const QByteArray& Keymap) {
    // The compositor reads a NUL-terminated string from the file.
    const int Fd = memfd_create("korvex-test-keymap", MFD_CLOEXEC);
    if (Fd < 0 || write(Fd, Keymap.constData(), size_t(Keymap.size()) + 1) != Keymap.size() + 1)
      throw std::runtime_error("no memory file for the keymap");
    zwp_virtual_keyboard_v1_keymap(FKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, Fd, uint32_t(Keymap.size() + 1));
    wl_display_roundtrip(FDisplay);
    close(Fd);
  }

  wl_seat* FSeat = nullptr;
  zwp_virtual_keyboard_manager_v1* FManager = nullptr;
  zwp_virtual_keyboard_v1* FKeyboard = nullptr;
  uint32_t FTime = 0;
  TTestWaylandConnection FConnection{[this](wl_registry* Registry, uint32_t Name, std::string_view Interface) {
    if (Interface == zwp_virtual_keyboard_manager_v1_interface.name)
      FManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
          wl_registry_bind(Registry, Name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (Interface == wl_seat_interface.name && !FSeat)
      FSeat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  }};
  wl_display* const FDisplay = FConnection.Display();
};
