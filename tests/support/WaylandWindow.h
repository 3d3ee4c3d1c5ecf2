/*
 * Shows a picture of known pixels in a native Wayland toplevel. The constructor gets its globals
 * from its own connection, builds the surface, toplevel and one shared-memory buffer, and draws
 * the picture into that buffer. It then waits for the compositor's first configure, whose handler
 * acknowledges it and commits the buffer. Later, Show replaces the picture, and the test calls
 * Dispatch to answer pings and configures, since nothing else reads the connection.
 */
#pragma once

// A native Wayland window for tests under tests/run-sway: an xdg-shell
// toplevel of a fixed size (sway floats such windows) whose pixels are
// known, drawn into shared memory by this process on a Wayland connection
// of its own. Header-only; link korvex_platform (its shared-memory buffer
// and the protocols).

#include "platform/wayland/ShmBuffer.h"
#include "support/SwayCommand.h"
#include "support/TestWaylandConnection.h"
#include "xdg-shell-client-protocol.h"

#include <QImage>
#include <QProcess>
#include <QString>

#include <wayland-client.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

class TWaylandWindow {
public:
  // Title names the window for swaymsg; Picture is what it shows.
  TWaylandWindow(const QString& ATitle, const QImage& Picture) : Title(ATitle) {
    // The globals are already bound here: FConnection is declared after the fields its callback
    // sets, so its registry roundtrip ran before this body.
    if (!FCompositor || !FShm || !FWmBase)
      throw std::runtime_error("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    xdg_wm_base_add_listener(FWmBase, &WmBaseListener(), this);
    FSize = Picture.size();
    FSurface = wl_compositor_create_surface(FCompositor);
    FXdgSurface = xdg_wm_base_get_xdg_surface(FWmBase, FSurface);
    xdg_surface_add_listener(FXdgSurface, &XdgSurfaceListener(), this);
    FToplevel = xdg_surface_get_toplevel(FXdgSurface);
    xdg_toplevel_add_listener(FToplevel, &ToplevelListener(), this);
    xdg_toplevel_set_title(FToplevel, Title.toUtf8().constData());
    xdg_toplevel_set_app_id(FToplevel, "korvex-test-window");
    xdg_toplevel_set_min_size(FToplevel, FSize.width(), FSize.height());
    xdg_toplevel_set_max_size(FToplevel, FSize.width(), FSize.height());
    // xdg-shell requires this first commit, without a buffer, before the compositor sends a
    // configure.
    wl_surface_commit(FSurface);
    CreateBuffer();
    // The window is not configured yet, so Show only fills the buffer; the configure handler
    // attaches and commits it.
    Show(Picture);
    // The first frame is drawn once the first configure is answered.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each Dispatch waits at most 50 ms, so the 10-second deadline allows about 200 passes.
    while (!FConfigured && std::chrono::steady_clock::now() < Deadline)
      Dispatch(std::chrono::milliseconds(50));
    if (!FConfigured)
      throw std::runtime_error("the compositor did not configure the window");
  }

  ~TWaylandWindow() {
    // FConnection is a later member, so it is destroyed after this body, and its final roundtrip
    // delivers these destroys.
    FBuffer.reset();
    if (FToplevel)
      xdg_toplevel_destroy(FToplevel);
    if (FXdgSurface)
      xdg_surface_destroy(FXdgSurface);
    if (FSurface)
      wl_surface_destroy(FSurface);
    if (FWmBase)
      xdg_wm_base_destroy(FWmBase);
    if (FShm)
      wl_shm_destroy(FShm);
    if (FCompositor)
      wl_compositor_destroy(FCompositor);
  }
  TWaylandWindow(const TWaylandWindow&) = delete;
  TWaylandWindow& operator=(const TWaylandWindow&) = delete;

  // Draws Picture (the window's size) and hands it to the compositor.
  void Show(const QImage& Picture) {
    // Rows are copied one at a time because the buffer's stride need not equal the image's bytes
    // per line. Picture must be at least the window's size, or the copy reads past its rows.
    const QImage Converted = Picture.convertToFormat(QImage::Format_RGB32);
    for (int Y = 0; Y < FSize.height(); ++Y)
      std::memcpy(FBuffer->Data() + size_t(Y) * FBuffer->Stride(), Converted.constScanLine(Y),
                  size_t(FSize.width()) * 4);
    FPicture = Converted;
    if (FConfigured)
      Commit();
    wl_display_flush(FDisplay);
  }

  // Answers the compositor (configures, pings) for up to Limit.
  void Dispatch(std::chrono::milliseconds Limit) {
    wl_display_dispatch_pending(FDisplay);
    wl_display_flush(FDisplay);
    // Nonzero means events are already queued, so they are dispatched and no read is started.
    // Otherwise the read is either finished or cancelled, as libwayland requires after
    // prepare_read.
    if (wl_display_prepare_read(FDisplay) != 0) {
      wl_display_dispatch_pending(FDisplay);
      return;
    }
    pollfd Poll{wl_display_get_fd(FDisplay), POLLIN, 0};
    if (poll(&Poll, 1, int(Limit.count())) > 0)
      wl_display_read_events(FDisplay);
    else
      wl_display_cancel_read(FDisplay);
    wl_display_dispatch_pending(FDisplay);
    wl_display_flush(FDisplay);
  }

  const QString Title;

private:
  void CreateBuffer() {
    // XRGB8888 uses four bytes a pixel, so an 800-pixel-wide window gets a stride of 3200 bytes.
    FBuffer = std::make_unique<TShmBuffer>(FShm, WL_SHM_FORMAT_XRGB8888, FSize.width(), FSize.height(),
                                           FSize.width() * 4, "korvex-test-window");
    if (!FBuffer->Usable())
      throw std::runtime_error("no shared memory");
  }

  void Commit() {
    wl_surface_attach(FSurface, FBuffer->Buffer(), 0, 0);
    wl_surface_damage_buffer(FSurface, 0, 0, FSize.width(), FSize.height());
    wl_surface_commit(FSurface);
  }

  static const xdg_wm_base_listener& WmBaseListener() {
    // Pings must be answered with a pong, or the compositor may treat the client as unresponsive.
    static const xdg_wm_base_listener Listener = {
        .ping = [](void*, xdg_wm_base* Base, uint32_t Serial) { xdg_wm_base_pong(Base, Serial); },
    };
    return Listener;
  }
  static const xdg_surface_listener& XdgSurfaceListener() {
    static const xdg_surface_listener Listener = {
        .configure =
            [](void* Data, xdg_surface* Surface, uint32_t Serial) {
              auto* W = static_cast<TWaylandWindow*>(Data);
              xdg_surface_ack_configure(Surface, Serial);
              W->FConfigured = true;
              W->Commit();
            },
    };
    return Listener;
  }
  static const xdg_toplevel_listener& ToplevelListener() {
    // Every event has a handler, and each one does nothing; the sizes sent here are ignored
    // because the window's size is fixed.
    static const xdg_toplevel_listener Listener = {
        .configure = [](void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {},
        .close = [](void*, xdg_toplevel*) {},
        .configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {},
        .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
    };
    return Listener;
  }

  wl_compositor* FCompositor = nullptr;
  wl_shm* FShm = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  wl_surface* FSurface = nullptr;
  xdg_surface* FXdgSurface = nullptr;
  xdg_toplevel* FToplevel = nullptr;
  QSize FSize;
  QImage FPicture;
  std::unique_ptr<TShmBuffer> FBuffer;
  bool FConfigured = false;
  // wl_compositor is bound at version 4 because Commit's wl_surface_damage_buffer needs that
  // version.
  TTestWaylandConnection FConnection{[this](wl_registry* Registry, uint32_t Name, std::string_view Interface) {
    if (Interface == wl_compositor_interface.name)
      FCompositor = static_cast<wl_compositor*>(wl_registry_bind(Registry, Name, &wl_compositor_interface, 4));
    else if (Interface == wl_shm_interface.name)
      FShm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
    else if (Interface == xdg_wm_base_interface.name)
      FWmBase = static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Name, &xdg_wm_base_interface, 1));
  }};
  wl_display* const FDisplay = FConnection.Display();
};
