// The seat of the layer shell's connection: its pointer and its keyboard.
//
// Where the pointer is, asked of the compositor. XWayland knows the pointer
// only while it lies over an X11 window; a Wayland compositor tells a
// client where the pointer is only when it enters one of the client's
// surfaces. So for a moment a see-through surface covers each output, takes
// the pointer, and the compositor's enter event says where it is.
//
// Keys pressed while a surface that takes the keyboard has it go to that
// surface's handler.
#include "platform/wayland/LayerShellState.h"
#include "platform/wayland/ShmBuffer.h"

#include <unistd.h>

#include <cmath>
#include <utility>

namespace {

TPointerProbe::TCover* CoverOf(TLayerShell::TState& S, wl_surface* Surface) {
  if (!S.Probe || !Surface)
    return nullptr;
  for (auto& Cover : S.Probe->Covers)
    if (Cover->Surface == Surface)
      return Cover.get();
  return nullptr;
}

const wl_pointer_listener PointerListener = {
    .enter =
        [](void* Data, wl_pointer*, uint32_t, wl_surface* Surface, wl_fixed_t X, wl_fixed_t Y) {
          auto& S = *static_cast<TLayerShell::TState*>(Data);
          TPointerProbe::TCover* Cover = CoverOf(S, Surface);
          if (!Cover || S.Probe->Where)
            return;
          S.Probe->Where =
              Cover->Origin + QPoint(int(std::floor(wl_fixed_to_double(X))), int(std::floor(wl_fixed_to_double(Y))));
          // Answered out of the compositor's events: an answer may ask again.
          QTimer::singleShot(0, &S.Events, [&S] { FinishPointerProbe(S); });
        },
    .leave = [](void*, wl_pointer*, uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    .button = [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    // Sent from version 5 on; the seat is bound at version 1.
    .frame = nullptr,
    .axis_source = nullptr,
    .axis_stop = nullptr,
    .axis_discrete = nullptr,
    .axis_value120 = nullptr,
};

const wl_keyboard_listener KeyboardListener = {
    // Keys are told by their evdev codes; the keymap is not needed.
    .keymap = [](void*, wl_keyboard*, uint32_t, int32_t Fd, uint32_t) { close(Fd); },
    .enter = [](void* Data, wl_keyboard*, uint32_t, wl_surface* Surface,
                wl_array*) { static_cast<TLayerShell::TState*>(Data)->KeyboardFocus = Surface; },
    .leave =
        [](void* Data, wl_keyboard*, uint32_t, wl_surface* Surface) {
          auto& S = *static_cast<TLayerShell::TState*>(Data);
          if (S.KeyboardFocus == Surface)
            S.KeyboardFocus = nullptr;
        },
    .key =
        [](void* Data, wl_keyboard*, uint32_t, uint32_t, uint32_t Key, uint32_t State) {
          auto& S = *static_cast<TLayerShell::TState*>(Data);
          if (State != WL_KEYBOARD_KEY_STATE_PRESSED)
            return;
          const auto It = S.KeyTakers.find(S.KeyboardFocus);
          if (It == S.KeyTakers.end())
            return;
          // Handled out of the compositor's events: a handler may hide the
          // surface.
          QTimer::singleShot(0, &S.Events, [OnKey = It->second, Key] { OnKey(Key); });
        },
    .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    // Sent from version 4 on; the seat is bound at version 1.
    .repeat_info = nullptr,
};

const wl_seat_listener SeatListener = {
    .capabilities =
        [](void* Data, wl_seat* Seat, uint32_t Capabilities) {
          auto& S = *static_cast<TLayerShell::TState*>(Data);
          const bool HasPointer = Capabilities & WL_SEAT_CAPABILITY_POINTER;
          if (HasPointer && !S.Pointer) {
            S.Pointer = wl_seat_get_pointer(Seat);
            wl_pointer_add_listener(S.Pointer, &PointerListener, &S);
          } else if (!HasPointer && S.Pointer) {
            wl_pointer_destroy(S.Pointer);
            S.Pointer = nullptr;
          }
          const bool HasKeyboard = Capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
          if (HasKeyboard && !S.Keyboard) {
            S.Keyboard = wl_seat_get_keyboard(Seat);
            wl_keyboard_add_listener(S.Keyboard, &KeyboardListener, &S);
          } else if (!HasKeyboard && S.Keyboard) {
            wl_keyboard_destroy(S.Keyboard);
            S.Keyboard = nullptr;
            S.KeyboardFocus = nullptr;
          }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const zwlr_layer_surface_v1_listener CoverListener = {
    .configure =
        [](void* Data, zwlr_layer_surface_v1* Layer, uint32_t Serial, uint32_t Width, uint32_t Height) {
          auto& Cover = *static_cast<TPointerProbe::TCover*>(Data);
          zwlr_layer_surface_v1_ack_configure(Layer, Serial);
          const int W = int(std::min<uint32_t>(Width, 1u << 15)), H = int(std::min<uint32_t>(Height, 1u << 15));
          if (W <= 0 || H <= 0 || (Cover.Buffer && Cover.Buffer->Fits(WL_SHM_FORMAT_ARGB8888, W, H, W * 4)))
            return;
          // A new memory file reads as zeros: transparent pixels.
          auto Buffer =
              std::make_unique<TShmBuffer>(Cover.Shell->Shm, WL_SHM_FORMAT_ARGB8888, W, H, W * 4, "korvex-pointer");
          if (!Buffer->Usable())
            return;
          wl_surface_attach(Cover.Surface, Buffer->Buffer(), 0, 0);
          wl_surface_damage_buffer(Cover.Surface, 0, 0, W, H);
          wl_surface_commit(Cover.Surface);
          Buffer->MarkBusy();
          Cover.Buffer = std::move(Buffer);
        },
    // Its output went; the others still cover theirs.
    .closed = [](void*, zwlr_layer_surface_v1*) {},
};

} // namespace

TPointerProbe::TCover::~TCover() {
  zwlr_layer_surface_v1_destroy(Layer);
  wl_surface_destroy(Surface);
}

void BindSeat(TLayerShell::TState& S, wl_registry* Registry, uint32_t Name) {
  // Version 1 has all the pointer and keyboard events needed here, and no
  // others.
  S.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  S.SeatName = Name;
  wl_seat_add_listener(S.Seat, &SeatListener, &S);
}

void LoseSeat(TLayerShell::TState& S) {
  if (S.Pointer)
    wl_pointer_destroy(S.Pointer);
  if (S.Keyboard)
    wl_keyboard_destroy(S.Keyboard);
  wl_seat_destroy(S.Seat);
  S.Pointer = nullptr;
  S.Keyboard = nullptr;
  S.KeyboardFocus = nullptr;
  S.Seat = nullptr;
}

bool TLayerShell::HasKeyboard() const { return FState->Keyboard && !FState->Lost; }

void FinishPointerProbe(TLayerShell::TState& S) {
  if (!S.Probe)
    return;
  const std::unique_ptr<TPointerProbe> Probe = std::move(S.Probe);
  const std::optional<QPoint> Where = Probe->Where;
  std::vector<std::function<void(std::optional<QPoint>)>> Waiting = std::move(Probe->Waiting);
  Probe->Covers.clear();
  S.Flush();
  for (auto& Found : Waiting)
    Found(Where);
}

void TLayerShell::FindPointer(std::chrono::milliseconds Limit, std::function<void(std::optional<QPoint>)> Found) {
  TState& S = *FState;
  if (S.Probe) {
    S.Probe->Waiting.push_back(std::move(Found));
    return;
  }
  if (S.Lost || !S.Pointer || S.Outputs.empty()) {
    QTimer::singleShot(0, &S.Events, [Found = std::move(Found)] { Found(std::nullopt); });
    return;
  }
  S.Probe = std::make_unique<TPointerProbe>();
  S.Probe->Waiting.push_back(std::move(Found));
  for (const auto& Output : S.Outputs) {
    auto Cover = std::make_unique<TPointerProbe::TCover>();
    Cover->Shell = &S;
    Cover->Origin = Output->Rect().topLeft();
    Cover->Surface = wl_compositor_create_surface(S.Compositor);
    Cover->Layer = zwlr_layer_shell_v1_get_layer_surface(S.Shell, Cover->Surface, Output->Output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "korvex-pointer");
    zwlr_layer_surface_v1_add_listener(Cover->Layer, &CoverListener, Cover.get());
    // The whole output, whatever panels claim; the size comes with the
    // configure.
    zwlr_layer_surface_v1_set_anchor(Cover->Layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(Cover->Layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(Cover->Layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(Cover->Layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(Cover->Surface);
    S.Probe->Covers.push_back(std::move(Cover));
  }
  S.Flush();
  const uint64_t Round = ++S.ProbeRound;
  QTimer::singleShot(Limit, &S.Events, [&S, Round] {
    if (S.Probe && S.ProbeRound == Round)
      FinishPointerProbe(S);
  });
}
