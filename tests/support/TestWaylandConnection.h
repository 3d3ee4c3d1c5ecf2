#pragma once

// A Wayland connection of a test's own and its registry, for the helpers
// that speak to the compositor of tests/run-sway (a virtual pointer or
// keyboard, a native window): Bind is called for each global the
// compositor offers, within the constructor. The connection ends with a
// last roundtrip, so that what its owner destroyed has reached the
// compositor. An owner declares it after the members Bind sets, which are
// then set before Bind runs and still there when the connection ends.
// Header-only.

#include <wayland-client.h>

#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>

class TTestWaylandConnection {
public:
  using TBind = std::function<void(wl_registry* Registry, uint32_t Name, std::string_view Interface)>;

  explicit TTestWaylandConnection(TBind Bind) : FBind(std::move(Bind)) {
    FDisplay = wl_display_connect(nullptr);
    if (!FDisplay)
      throw std::runtime_error("no Wayland compositor");
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &Listener(), this);
    wl_display_roundtrip(FDisplay);
  }
  ~TTestWaylandConnection() {
    wl_registry_destroy(FRegistry);
    wl_display_roundtrip(FDisplay);
    wl_display_disconnect(FDisplay);
  }
  TTestWaylandConnection(const TTestWaylandConnection&) = delete;
  TTestWaylandConnection& operator=(const TTestWaylandConnection&) = delete;

  wl_display* Display() const { return FDisplay; }

private:
  static const wl_registry_listener& Listener() {
    static const wl_registry_listener Events = {
        .global = [](void* Data, wl_registry* Registry, uint32_t Name, const char* Interface,
                     uint32_t) { static_cast<TTestWaylandConnection*>(Data)->FBind(Registry, Name, Interface); },
        .global_remove = [](void*, wl_registry*, uint32_t) {},
    };
    return Events;
  }

  TBind FBind;
  wl_display* FDisplay = nullptr;
  wl_registry* FRegistry = nullptr;
};
