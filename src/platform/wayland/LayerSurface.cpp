#include "platform/wayland/LayerSurface.h"

#include "platform/wayland/LayerShellState.h"
#include "platform/wayland/ShmBuffer.h"

#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

const wl_registry_listener RegistryListener = {
    .global =
        [](void* Data, wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t Version) {
          auto* S = static_cast<TLayerShell::TState*>(Data);
          const std::string_view Id(Interface);
          if (Id == wl_compositor_interface.name && !S->Compositor && Version >= 4) {
            // 4: damage in buffer pixels.
            S->Compositor = static_cast<wl_compositor*>(wl_registry_bind(Registry, Name, &wl_compositor_interface, 4));
          } else if (Id == wl_shm_interface.name && !S->Shm) {
            S->Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
          } else if (Id == zwlr_layer_shell_v1_interface.name && !S->Shell) {
            S->Shell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(Registry, Name, &zwlr_layer_shell_v1_interface, std::min<uint32_t>(Version, 3)));
          } else if (Id == zxdg_output_manager_v1_interface.name && !S->XdgOutputs) {
            S->XdgOutputs = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(Registry, Name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(Version, 3)));
            for (auto& Output : S->Outputs)
              Output->DescribeLogically(S->XdgOutputs);
          } else if (Id == wl_seat_interface.name && !S->Seat) {
            BindSeat(*S, Registry, Name);
          } else if (Id == wl_output_interface.name) {
            S->Outputs.push_back(std::make_unique<TWaylandOutput>(Registry, Name, Version, S->XdgOutputs));
          }
        },
    .global_remove =
        [](void* Data, wl_registry*, uint32_t Name) {
          auto* S = static_cast<TLayerShell::TState*>(Data);
          if (S->Seat && Name == S->SeatName)
            return LoseSeat(*S);
          // The compositor closes the surfaces on a removed output itself.
          auto& Outputs = S->Outputs;
          Outputs.erase(std::remove_if(Outputs.begin(), Outputs.end(), [Name](auto& O) { return O->Name == Name; }),
                        Outputs.end());
        },
};

} // namespace

TLayerShell::TLayerShell() : FState(std::make_unique<TState>()) {}
TLayerShell::~TLayerShell() = default;

std::unique_ptr<TLayerShell> TLayerShell::Connect(QString* Error) {
  auto Failed = [Error](const QString& Why) {
    if (Error)
      *Error = Why;
    return nullptr;
  };
  std::unique_ptr<TLayerShell> Shell(new TLayerShell());
  TState& S = *Shell->FState;
  S.Display = wl_display_connect(nullptr);
  if (!S.Display)
    return Failed(QStringLiteral("cannot connect to the Wayland compositor \"%1\"")
                      .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"))));
  S.Registry = wl_display_get_registry(S.Display);
  wl_registry_add_listener(S.Registry, &RegistryListener, &S);
  // The globals, then the outputs' descriptions, then those of xdg-output
  // that the second round asked for.
  for (int Round = 0; Round < 3; ++Round)
    if (wl_display_roundtrip(S.Display) < 0) {
      S.Fail();
      return Failed(S.Why);
    }
  if (!S.Shell)
    return Failed(QStringLiteral("the compositor offers no layer shell"));
  if (!S.Compositor || !S.Shm)
    return Failed(QStringLiteral("the compositor offers no wl_compositor 4 or no shared memory"));
  const int Fd = wl_display_get_fd(S.Display);
  S.Readable = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
  QObject::connect(S.Readable.get(), &QSocketNotifier::activated, [&S] { S.ReadEvents(); });
  S.Writable = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Write);
  S.Writable->setEnabled(false);
  QObject::connect(S.Writable.get(), &QSocketNotifier::activated, [&S] { S.Flush(); });
  return Shell;
}

bool TLayerShell::Usable() const { return !FState->Lost; }

QString TLayerShell::Error() const { return FState->Why; }

std::unique_ptr<TLayerSurface> TLayerShell::CreateSurface() {
  return std::unique_ptr<TLayerSurface>(new TLayerSurface(*FState));
}

std::vector<QRect> TLayerShell::OutputRects() const {
  std::vector<QRect> Rects;
  for (const auto& Output : FState->Outputs)
    Rects.push_back(Output->Rect());
  return Rects;
}

struct TLayerSurface::TState {
  explicit TState(TLayerShell::TState& AShell) : Shell(AShell) {}

  TLayerShell::TState& Shell;
  wl_surface* Surface = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  wl_callback* Frame = nullptr;
  uint32_t OutputName = 0;
  QSize AskedSize;
  // The compositor's configure has been answered; the size it gave.
  bool Configured = false;
  QSize ConfiguredSize;
  // What is shown, kept for the configure that lets it be drawn, and for a
  // surface the compositor closed and that comes back.
  QImage Picture;
  QPoint TopLeft;
  QSize DrawnSize; // of the buffer last attached
  bool Drawn = false;
  bool NoMemoryReported = false;
  std::vector<std::unique_ptr<TShmBuffer>> Buffers;
  // Calls deferred out of the compositor's events end with the surface.
  QObject Context;

  // What a key pressed on the surface does; none: it takes no keyboard.
  std::function<void(uint32_t)> OnKeyPress;

  void Destroy() {
    if (Surface) {
      Shell.KeyTakers.erase(Surface);
      if (Shell.KeyboardFocus == Surface)
        Shell.KeyboardFocus = nullptr;
    }
    if (Frame)
      wl_callback_destroy(Frame);
    if (Layer)
      zwlr_layer_surface_v1_destroy(Layer);
    if (Surface)
      wl_surface_destroy(Surface);
    Frame = nullptr;
    Layer = nullptr;
    Surface = nullptr;
    Configured = false;
    DrawnSize = QSize();
    // The compositor has let go of the buffers with the surface.
    Buffers.clear();
  }

  void Create(const TWaylandOutput& Output, QPoint Margin, QSize Size);
  // Asks for the keyboard as OnKeyPress says; sent with the next commit.
  void SetKeyboard();
  bool Draw();
};

struct TLayerSurfaceEvents {
  static const zwlr_layer_surface_v1_listener Layer;
  static const wl_callback_listener Frame;
};

const zwlr_layer_surface_v1_listener TLayerSurfaceEvents::Layer = {
    .configure =
        [](void* Data, zwlr_layer_surface_v1* Layer, uint32_t Serial, uint32_t Width, uint32_t Height) {
          auto* S = static_cast<TLayerSurface::TState*>(Data);
          zwlr_layer_surface_v1_ack_configure(Layer, Serial);
          S->Configured = true;
          // 0 leaves the size to the client: the one asked for.
          S->ConfiguredSize = QSize(Width ? int(std::min<uint32_t>(Width, 1u << 15)) : S->AskedSize.width(),
                                    Height ? int(std::min<uint32_t>(Height, 1u << 15)) : S->AskedSize.height());
          // A picture already drawn at that size stays.
          if (S->ConfiguredSize != S->DrawnSize && !S->Draw() && !S->NoMemoryReported) {
            S->NoMemoryReported = true;
            std::fprintf(stderr, "korvex: no shared memory for the overlay's picture of %d x %d pixels\n",
                         S->ConfiguredSize.width(), S->ConfiguredSize.height());
          }
        },
    .closed =
        [](void* Data, zwlr_layer_surface_v1*) {
          // Its output went: the picture comes back on another one, once
          // the compositor has said which outputs are left.
          auto* S = static_cast<TLayerSurface::TState*>(Data);
          S->Destroy();
          QTimer::singleShot(0, &S->Context, [S] {
            if (S->Picture.isNull() || S->Surface || S->Shell.Lost)
              return;
            if (const TWaylandOutput* Output = S->Shell.OutputFor(QRect(S->TopLeft, S->Picture.size()))) {
              S->Create(*Output, S->TopLeft - Output->Rect().topLeft(), S->Picture.size());
              S->Shell.Flush();
            }
          });
        },
};

const wl_callback_listener TLayerSurfaceEvents::Frame = {
    .done =
        [](void* Data, wl_callback* Callback, uint32_t) {
          auto* S = static_cast<TLayerSurface::TState*>(Data);
          if (Callback != S->Frame)
            return;
          wl_callback_destroy(Callback);
          S->Frame = nullptr;
          S->Drawn = true;
        },
};

void TLayerSurface::TState::Create(const TWaylandOutput& Output, QPoint Margin, QSize Size) {
  Surface = wl_compositor_create_surface(Shell.Compositor);
  // Every pointer event goes to what lies beneath.
  wl_region* Nothing = wl_compositor_create_region(Shell.Compositor);
  wl_surface_set_input_region(Surface, Nothing);
  wl_region_destroy(Nothing);
  Layer = zwlr_layer_shell_v1_get_layer_surface(Shell.Shell, Surface, Output.Output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                "korvex-overlay");
  zwlr_layer_surface_v1_add_listener(Layer, &TLayerSurfaceEvents::Layer, this);
  zwlr_layer_surface_v1_set_anchor(Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_margin(Layer, Margin.y(), 0, 0, Margin.x());
  zwlr_layer_surface_v1_set_size(Layer, uint32_t(Size.width()), uint32_t(Size.height()));
  zwlr_layer_surface_v1_set_exclusive_zone(Layer, -1);
  SetKeyboard();
  // Without a buffer: the compositor answers with the configure that lets
  // the picture be attached.
  wl_surface_commit(Surface);
  OutputName = Output.Name;
  AskedSize = Size;
  Drawn = false;
}

void TLayerSurface::TState::SetKeyboard() {
  zwlr_layer_surface_v1_set_keyboard_interactivity(Layer, OnKeyPress
                                                              ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  if (OnKeyPress)
    Shell.KeyTakers[Surface] = OnKeyPress;
  else
    Shell.KeyTakers.erase(Surface);
}

bool TLayerSurface::TState::Draw() {
  if (!Configured || Picture.isNull() || !Surface)
    return true;
  const int Width = ConfiguredSize.width(), Height = ConfiguredSize.height();
  TShmBuffer* Target = nullptr;
  for (auto& Buffer : Buffers)
    if (!Buffer->Busy() && Buffer->Fits(WL_SHM_FORMAT_ARGB8888, Width, Height, Width * 4))
      Target = Buffer.get();
  if (!Target) {
    // Two buffers take turns: one the compositor reads, one drawn anew. A
    // buffer of another size is not used again.
    Buffers.erase(std::remove_if(Buffers.begin(), Buffers.end(),
                                 [&](auto& B) {
                                   return !B->Busy() && !B->Fits(WL_SHM_FORMAT_ARGB8888, Width, Height, Width * 4);
                                 }),
                  Buffers.end());
    auto Buffer =
        std::make_unique<TShmBuffer>(Shell.Shm, WL_SHM_FORMAT_ARGB8888, Width, Height, Width * 4, "korvex-overlay");
    if (!Buffer->Usable())
      return false;
    Target = Buffer.get();
    Buffers.push_back(std::move(Buffer));
  }
  // Little-endian ARGB8888 is Qt's premultiplied ARGB32, byte for byte.
  QImage Pixels(Target->Data(), Width, Height, Target->Stride(), QImage::Format_ARGB32_Premultiplied);
  if (Picture.size() == ConfiguredSize && Picture.format() == QImage::Format_ARGB32_Premultiplied) {
    for (int Y = 0; Y < Height; ++Y)
      std::memcpy(Pixels.scanLine(Y), Picture.constScanLine(Y), size_t(Width) * 4);
  } else {
    // The compositor chose another size: the picture is cut or padded
    // with transparent pixels.
    Pixels.fill(Qt::transparent);
    QPainter Painter(&Pixels);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(0, 0, Picture);
  }
  wl_surface_attach(Surface, Target->Buffer(), 0, 0);
  wl_surface_damage_buffer(Surface, 0, 0, Width, Height);
  if (Frame)
    wl_callback_destroy(Frame);
  Frame = wl_surface_frame(Surface);
  wl_callback_add_listener(Frame, &TLayerSurfaceEvents::Frame, this);
  Drawn = false;
  DrawnSize = ConfiguredSize;
  wl_surface_commit(Surface);
  Target->MarkBusy();
  return true;
}

TLayerSurface::TLayerSurface(TLayerShell::TState& Shell) : FState(std::make_unique<TState>(Shell)) {}

TLayerSurface::~TLayerSurface() {
  FState->Destroy();
  FState->Shell.Flush();
}

bool TLayerSurface::Show(const QImage& Picture, QPoint TopLeft) {
  TState& S = *FState;
  if (S.Shell.Lost)
    return false;
  const QRect Area(TopLeft, Picture.size());
  const TWaylandOutput* Output = Picture.isNull() ? nullptr : S.Shell.OutputFor(Area);
  if (!Output) {
    Hide();
    return true;
  }
  const QPoint Margin = TopLeft - Output->Rect().topLeft();
  S.Picture = Picture;
  S.TopLeft = TopLeft;
  if (S.Surface && S.OutputName != Output->Name)
    S.Destroy();
  bool Drawn = true;
  if (!S.Surface) {
    S.Create(*Output, Margin, Picture.size());
  } else {
    S.SetKeyboard();
    zwlr_layer_surface_v1_set_margin(S.Layer, Margin.y(), 0, 0, Margin.x());
    if (Picture.size() != S.AskedSize) {
      // The new size is drawn at once, with the request: the compositor
      // places a surface anchored at its top-left corner by the margins
      // alone. Its configure follows, and a size of its own choice is
      // drawn then.
      zwlr_layer_surface_v1_set_size(S.Layer, uint32_t(Picture.size().width()), uint32_t(Picture.size().height()));
      S.AskedSize = Picture.size();
      if (S.Configured)
        S.ConfiguredSize = Picture.size();
    }
    // Before the first configure the margins and size go with the commit
    // that follows it.
    Drawn = S.Draw();
  }
  S.Shell.Flush();
  return Drawn && !S.Shell.Lost;
}

void TLayerSurface::Hide() {
  TState& S = *FState;
  S.Picture = QImage();
  if (!S.Surface)
    return;
  S.Destroy();
  S.Shell.Flush();
}

void TLayerSurface::TakeKeyboard(std::function<void(uint32_t)> OnKeyPress) {
  FState->OnKeyPress = std::move(OnKeyPress);
}

bool TLayerSurface::IsShown() const { return FState->Surface != nullptr; }

bool TLayerSurface::Drawn() const { return FState->Surface && FState->Drawn; }
