#include "platform/wayland/WaylandScreenCopy.h"

#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandOutputs.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QPainter>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;

// How long a copy may take before the compositor counts as not answering:
// far above the 20 ms a full-screen copy takes, for a machine under load.
constexpr std::chrono::seconds CopyLimit(5);
// How long a damage watch waits at its start for the compositor's first
// answer, on the GUI thread: a frame takes 17 ms at 60 Hz, and a
// compositor that draws nothing for six frames only makes the repaint wait
// run to its own limit, which does not hold up the GUI thread.
constexpr std::chrono::milliseconds BaselineLimit(100);

// What the compositor says of one frame of a copy.
struct TFrameInfo {
  bool HaveShm = false;
  uint32_t Format = 0;
  int Width = 0, Height = 0, Stride = 0;
  bool BufferDone = false;
  uint32_t Flags = 0;
  bool Ready = false;
  bool Failed = false;
  std::vector<QRect> Damage; // output buffer pixels
  uint32_t Version = 1;

  // Whether every kind of buffer has been named: version 3 says so with
  // buffer_done, earlier versions send one shm buffer event and no more.
  bool Described() const { return Failed || (Version >= 3 ? BufferDone : HaveShm); }
};

const zwlr_screencopy_frame_v1_listener FrameListener = {
    .buffer =
        [](void* Data, zwlr_screencopy_frame_v1*, uint32_t Format, uint32_t Width, uint32_t Height, uint32_t Stride) {
          auto* Info = static_cast<TFrameInfo*>(Data);
          Info->HaveShm = true;
          Info->Format = Format;
          Info->Width = int(Width);
          Info->Height = int(Height);
          Info->Stride = int(Stride);
        },
    .flags = [](void* Data, zwlr_screencopy_frame_v1*,
                uint32_t Flags) { static_cast<TFrameInfo*>(Data)->Flags = Flags; },
    .ready = [](void* Data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t,
                uint32_t) { static_cast<TFrameInfo*>(Data)->Ready = true; },
    .failed = [](void* Data, zwlr_screencopy_frame_v1*) { static_cast<TFrameInfo*>(Data)->Failed = true; },
    .damage =
        [](void* Data, zwlr_screencopy_frame_v1*, uint32_t X, uint32_t Y, uint32_t Width, uint32_t Height) {
          static_cast<TFrameInfo*>(Data)->Damage.emplace_back(int(X), int(Y), int(Width), int(Height));
        },
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void* Data, zwlr_screencopy_frame_v1*) { static_cast<TFrameInfo*>(Data)->BufferDone = true; },
};

// The 32-bit formats whose bytes Qt reads as they are (little-endian
// XRGB/ARGB are Qt's RGB32/ARGB32) or with red and blue swapped.
bool IsDirectFormat(uint32_t Format) { return Format == WL_SHM_FORMAT_XRGB8888 || Format == WL_SHM_FORMAT_ARGB8888; }
bool IsSwappedFormat(uint32_t Format) { return Format == WL_SHM_FORMAT_XBGR8888 || Format == WL_SHM_FORMAT_ABGR8888; }

} // namespace

struct TWaylandScreenCopy::TState {
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_shm* Shm = nullptr;
  uint32_t ScreenCopyName = 0;
  zwlr_screencopy_manager_v1* ScreenCopy = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  std::vector<std::unique_ptr<TWaylandOutput>> Outputs;
  TWaylandOffer Offer;
  bool Lost = false;
  // The buffer of the last copy of each output, kept for the next one.
  std::vector<std::unique_ptr<TShmBuffer>> Buffers;

  ~TState() {
    Buffers.clear();
    Outputs.clear();
    if (XdgOutputs)
      zxdg_output_manager_v1_destroy(XdgOutputs);
    if (ScreenCopy)
      zwlr_screencopy_manager_v1_destroy(ScreenCopy);
    if (Shm)
      wl_shm_destroy(Shm);
    if (Registry)
      wl_registry_destroy(Registry);
    if (Display)
      wl_display_disconnect(Display);
  }

  enum class TWait { Done, TimedOut, Lost };
  // Reads and dispatches events until Done holds or Deadline passes.
  TWait DispatchUntil(const std::function<bool()>& Done, TClock::time_point Deadline) {
    while (!Done()) {
      if (Lost || wl_display_dispatch_pending(Display) < 0)
        return Fail();
      if (Done())
        break;
      while (wl_display_prepare_read(Display) != 0)
        if (wl_display_dispatch_pending(Display) < 0)
          return Fail();
      if (wl_display_flush(Display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(Display);
        return Fail();
      }
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
      // Past the deadline the socket is still read, without waiting: what
      // has come by now counts (a caller polling with no time to wait sees
      // the events that arrived since it last looked).
      pollfd Poll{wl_display_get_fd(Display), POLLIN, 0};
      const int Ready = poll(&Poll, 1, Left.count() > 0 ? int(Left.count()) + 1 : 0);
      if (Ready <= 0) {
        wl_display_cancel_read(Display);
        if (Ready < 0 && errno == EINTR)
          continue;
        if (Ready < 0)
          return Fail();
        return Done() ? TWait::Done : TWait::TimedOut;
      }
      if (wl_display_read_events(Display) < 0)
        return Fail();
      // Past the deadline one read is all.
      if (Left.count() <= 0) {
        if (wl_display_dispatch_pending(Display) < 0)
          return Fail();
        return Done() ? TWait::Done : TWait::TimedOut;
      }
    }
    return TWait::Done;
  }

  TWait Fail() {
    Lost = true;
    return TWait::Lost;
  }

  QString LostMessage() const {
    const int Code = Display ? wl_display_get_error(Display) : 0;
    return Code ? QStringLiteral("the Wayland connection failed: %1").arg(QString::fromLocal8Bit(strerror(Code)))
                : QStringLiteral("the Wayland connection was lost");
  }
};

namespace {

const wl_registry_listener RegistryListener = {
    .global =
        [](void* Data, wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t Version) {
          auto* State = static_cast<TWaylandScreenCopy::TState*>(Data);
          const std::string_view Id(Interface);
          if (Id == wl_shm_interface.name && !State->Shm) {
            State->Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
            State->Offer.Shm = true;
          } else if (Id == zwlr_screencopy_manager_v1_interface.name && !State->ScreenCopy) {
            const uint32_t Bound = std::min<uint32_t>(Version, 3);
            State->ScreenCopy = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(Registry, Name, &zwlr_screencopy_manager_v1_interface, Bound));
            State->ScreenCopyName = Name;
            State->Offer.ScreenCopyVersion = Bound;
          } else if (Id == zxdg_output_manager_v1_interface.name && !State->XdgOutputs) {
            State->XdgOutputs = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(Registry, Name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(Version, 3)));
            State->Offer.XdgOutput = true;
            for (auto& Output : State->Outputs)
              Output->DescribeLogically(State->XdgOutputs);
          } else if (Id == "zwlr_layer_shell_v1") {
            State->Offer.LayerShell = true;
          } else if (Id == wl_output_interface.name) {
            State->Outputs.push_back(std::make_unique<TWaylandOutput>(Registry, Name, Version, State->XdgOutputs));
            State->Offer.Outputs = int(State->Outputs.size());
          }
        },
    .global_remove =
        [](void* Data, wl_registry*, uint32_t Name) {
          auto* State = static_cast<TWaylandScreenCopy::TState*>(Data);
          auto& Outputs = State->Outputs;
          const auto Gone = std::find_if(Outputs.begin(), Outputs.end(), [Name](auto& O) { return O->Name == Name; });
          if (Gone == Outputs.end())
            return;
          Outputs.erase(Gone);
          State->Offer.Outputs = int(Outputs.size());
        },
};

} // namespace

TWaylandScreenCopy::TWaylandScreenCopy() : FState(std::make_unique<TState>()) {}
TWaylandScreenCopy::~TWaylandScreenCopy() = default;

std::unique_ptr<TWaylandScreenCopy> TWaylandScreenCopy::Connect(QString* Error, TWaylandOffer* Offer) {
  std::unique_ptr<TWaylandScreenCopy> Copy(new TWaylandScreenCopy());
  TState& S = *Copy->FState;
  S.Display = wl_display_connect(nullptr);
  if (!S.Display) {
    if (Error)
      *Error = QStringLiteral("cannot connect to the Wayland compositor \"%1\"")
                   .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
    return nullptr;
  }
  S.Registry = wl_display_get_registry(S.Display);
  wl_registry_add_listener(S.Registry, &RegistryListener, &S);
  // The globals, then the outputs' descriptions, then those of xdg-output
  // that the second round asked for.
  for (int Round = 0; Round < 3; ++Round)
    if (wl_display_roundtrip(S.Display) < 0) {
      if (Error)
        *Error = S.LostMessage();
      return nullptr;
    }
  if (Offer)
    *Offer = S.Offer;
  return Copy;
}

const TWaylandOffer& TWaylandScreenCopy::Offer() const { return FState->Offer; }

bool TWaylandScreenCopy::CanCopy() const { return !FState->Lost && FState->ScreenCopy && FState->Shm; }

std::vector<TRect> TWaylandScreenCopy::Outputs() {
  TState& S = *FState;
  // Outputs come and go: take in what the compositor said meanwhile.
  if (!S.Lost && wl_display_roundtrip(S.Display) < 0)
    S.Lost = true;
  std::vector<TRect> Result;
  for (const auto& Output : S.Outputs) {
    const QRect R = Output->Rect();
    if (!R.isEmpty())
      Result.push_back({R.left(), R.top(), R.left() + R.width(), R.top() + R.height()});
  }
  return Result;
}

QImage TWaylandScreenCopy::Copy(const TRect& Rect, QString* Error) {
  TState& S = *FState;
  const QRect Wanted(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  if (Wanted.isEmpty())
    return QImage();
  auto Failed = [Error](const QString& Why) {
    if (Error)
      *Error = Why;
    return QImage();
  };
  if (!CanCopy())
    return Failed(S.Lost ? S.LostMessage() : QStringLiteral("the compositor offers no screen copy"));
  // Outputs that appeared or moved since the last copy.
  wl_display_dispatch_pending(S.Display);

  QImage Result(Wanted.size(), QImage::Format_RGB32);
  if (Result.isNull())
    return Failed(QStringLiteral("no memory for a copy of %1 x %2 pixels").arg(Wanted.width()).arg(Wanted.height()));
  Result.fill(Qt::black);
  const auto Deadline = TClock::now() + CopyLimit;

  // Every output's part is asked for at once; the compositor fills them on
  // its next frame.
  struct TPart {
    TWaylandOutput* Output;
    QRect Area; // layout pixels
    zwlr_screencopy_frame_v1* Frame = nullptr;
    TFrameInfo Info;
    bool Copying = false;
  };
  std::vector<std::unique_ptr<TPart>> Parts;
  for (auto& Output : S.Outputs) {
    const QRect OutputRect = Output->Rect();
    const QRect Area = Wanted & OutputRect;
    if (Area.isEmpty())
      continue;
    auto Part = std::make_unique<TPart>();
    Part->Output = Output.get();
    Part->Area = Area;
    Part->Info.Version = S.Offer.ScreenCopyVersion;
    Part->Frame =
        zwlr_screencopy_manager_v1_capture_output_region(S.ScreenCopy, 0, Output->Output, Area.x() - OutputRect.x(),
                                                         Area.y() - OutputRect.y(), Area.width(), Area.height());
    zwlr_screencopy_frame_v1_add_listener(Part->Frame, &FrameListener, &Part->Info);
    Parts.push_back(std::move(Part));
  }
  auto DestroyFrames = [&Parts] {
    for (auto& Part : Parts)
      if (Part->Frame) {
        zwlr_screencopy_frame_v1_destroy(Part->Frame);
        Part->Frame = nullptr;
      }
  };
  if (S.Buffers.size() < Parts.size())
    S.Buffers.resize(Parts.size());

  QString Why;
  auto Settled = [&Parts] {
    return std::all_of(Parts.begin(), Parts.end(), [](auto& P) { return P->Info.Ready || P->Info.Failed; });
  };
  // Each part gets its buffer as soon as the compositor has described it.
  auto Progress = [&]() {
    for (size_t I = 0; I < Parts.size(); ++I) {
      TPart& Part = *Parts[I];
      if (Part.Copying || !Part.Info.Described() || Part.Info.Failed)
        continue;
      const TFrameInfo& Info = Part.Info;
      if (!Info.HaveShm || !(IsDirectFormat(Info.Format) || IsSwappedFormat(Info.Format))) {
        Why = QStringLiteral("the compositor offers no shared-memory copy in a 32-bit format (format %1)")
                  .arg(Info.Format, 8, 16, QLatin1Char('0'));
        Part.Info.Failed = true;
        continue;
      }
      auto& Buffer = S.Buffers[I];
      if (!Buffer || !Buffer->Fits(Info.Format, Info.Width, Info.Height, Info.Stride))
        Buffer = std::make_unique<TShmBuffer>(S.Shm, Info.Format, Info.Width, Info.Height, Info.Stride,
                                              "korvex-screen-copy");
      if (!Buffer->Usable()) {
        Why = QStringLiteral("no shared memory for a copy of %1 x %2 pixels").arg(Info.Width).arg(Info.Height);
        Part.Info.Failed = true;
        Buffer.reset();
        continue;
      }
      zwlr_screencopy_frame_v1_copy(Part.Frame, Buffer->Buffer());
      Part.Copying = true;
    }
    return Settled();
  };
  const TState::TWait Outcome = S.DispatchUntil(Progress, Deadline);
  DestroyFrames();
  if (Outcome == TState::TWait::Lost)
    return Failed(S.LostMessage());
  if (Outcome == TState::TWait::TimedOut)
    return Failed(QStringLiteral("the compositor did not copy the screen within %1 s").arg(CopyLimit.count()));

  QPainter Painter;
  for (size_t I = 0; I < Parts.size(); ++I) {
    const TPart& Part = *Parts[I];
    if (Part.Info.Failed)
      return Failed(Why.isEmpty() ? QStringLiteral("the compositor could not copy the screen") : Why);
    const TFrameInfo& Info = Part.Info;
    const TShmBuffer& Buffer = *S.Buffers[I];
    const QPoint At = Part.Area.topLeft() - Wanted.topLeft();
    const bool SameSize = Info.Width == Part.Area.width() && Info.Height == Part.Area.height();
    const bool Inverted = Info.Flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    if (SameSize && IsDirectFormat(Info.Format)) {
      // The common case straight into the result: rows copied with the
      // unused alpha byte set, as RGB32 wants it.
      for (int Y = 0; Y < Info.Height; ++Y) {
        const auto* From =
            reinterpret_cast<const uint32_t*>(Buffer.Data() + size_t(Inverted ? Info.Height - 1 - Y : Y) * Info.Stride);
        auto* To = reinterpret_cast<uint32_t*>(Result.scanLine(At.y() + Y)) + At.x();
        for (int X = 0; X < Info.Width; ++X)
          To[X] = From[X] | 0xff000000u;
      }
      continue;
    }
    // A scaled output, or red and blue swapped: through Qt.
    QImage Frame(Buffer.Data(), Info.Width, Info.Height, Info.Stride, QImage::Format_RGB32);
    Frame = IsSwappedFormat(Info.Format) ? Frame.rgbSwapped() : Frame.copy();
    if (Inverted)
      Frame.mirror(false, true);
    if (!SameSize)
      Frame = Frame.scaled(Part.Area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!Painter.isActive())
      Painter.begin(&Result);
    Painter.drawImage(At, Frame);
  }
  return Result;
}

// A damage watch on a screen-copy manager of its own, bound for the watch:
// the compositor keeps the damage per manager, from the first copy on.
// Each output keeps one 1 x 1 copy_with_damage waiting; the compositor
// answers it once it has drawn something on that output, with the boxes it
// drew, and the watch asks again.
class TWaylandScreenCopy::TWatch : public TWaylandScreenCopy::TDamageWatch {
public:
  TWatch(TState& S, const QRect& Area) : FState(S), FStart(TClock::now()) {
    FManager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
        S.Registry, S.ScreenCopyName, &zwlr_screencopy_manager_v1_interface, S.Offer.ScreenCopyVersion));
    for (auto& Output : S.Outputs) {
      const QRect Rect = Output->Rect();
      if (!(Rect & Area).isEmpty()) {
        auto Watched = std::make_unique<TWatched>();
        Watched->Output = Output.get();
        Watched->Origin = Rect.topLeft();
        Watched->Scale = Rect.width() > 0 ? double(Output->ModeWidth) / Rect.width() : 1.0;
        FOutputs.push_back(std::move(Watched));
      }
    }
    for (auto& Watched : FOutputs)
      Request(*Watched);
    wl_display_flush(S.Display);
    // The compositor counts the whole output as drawn for a manager's first
    // copy: that answer is the baseline, and what it reports is not news.
    // It comes with the next frame; waiting for it here keeps the drawing
    // the caller is about to cause out of the baseline.
    auto Baselined = [this] {
      for (auto& Watched : FOutputs)
        Advance(*Watched);
      return std::all_of(FOutputs.begin(), FOutputs.end(), [](auto& W) { return W->Baselined || !W->Frame; });
    };
    S.DispatchUntil(Baselined, TClock::now() + BaselineLimit);
  }

  ~TWatch() override {
    for (auto& Watched : FOutputs)
      if (Watched->Frame)
        zwlr_screencopy_frame_v1_destroy(Watched->Frame);
    FOutputs.clear();
    if (FManager)
      zwlr_screencopy_manager_v1_destroy(FManager);
    wl_display_flush(FState.Display);
  }

  bool Poll(std::chrono::milliseconds Limit) override {
    if (FState.Lost || FOutputs.empty())
      return false;
    const auto Deadline = TClock::now() + Limit;
    bool Changed = false;
    auto Step = [&] {
      for (auto& Watched : FOutputs)
        Changed |= Advance(*Watched);
      return Changed;
    };
    // Once without waiting, then until something arrives or Limit passes.
    if (FState.DispatchUntil(Step, TClock::now()) == TState::TWait::Lost)
      return false;
    if (!Changed && Limit.count() > 0 && FState.DispatchUntil(Step, Deadline) == TState::TWait::Lost)
      return false;
    return !FBroken;
  }

  QRegion Drawn() const override { return FDrawn; }

  TClock::time_point LastDrawnIn(const QRegion& Region) const override {
    TClock::time_point Last = FStart;
    for (const auto& [Box, When] : FHistory)
      if (Region.intersects(Box))
        Last = std::max(Last, When);
    return Last;
  }

private:
  struct TWatched {
    TWaylandOutput* Output = nullptr;
    QPoint Origin;
    double Scale = 1;
    zwlr_screencopy_frame_v1* Frame = nullptr;
    TFrameInfo Info;
    bool Copying = false;
    std::unique_ptr<TShmBuffer> Buffer;
    bool Baselined = false;
  };

  void Request(TWatched& Watched) {
    Watched.Info = TFrameInfo{};
    Watched.Info.Version = FState.Offer.ScreenCopyVersion;
    Watched.Copying = false;
    Watched.Frame = zwlr_screencopy_manager_v1_capture_output_region(FManager, 0, Watched.Output->Output, 0, 0, 1, 1);
    zwlr_screencopy_frame_v1_add_listener(Watched.Frame, &FrameListener, &Watched.Info);
  }

  // Moves one output's frame on; true when new damage came.
  bool Advance(TWatched& Watched) {
    if (!Watched.Frame)
      return false;
    TFrameInfo& Info = Watched.Info;
    if (!Watched.Copying && Info.Described() && !Info.Failed) {
      if (!Info.HaveShm || !Watched.Buffer || !Watched.Buffer->Fits(Info.Format, Info.Width, Info.Height, Info.Stride))
        Watched.Buffer = Info.HaveShm ? std::make_unique<TShmBuffer>(FState.Shm, Info.Format, Info.Width, Info.Height,
                                                                     Info.Stride, "korvex-screen-copy")
                                      : nullptr;
      if (!Watched.Buffer || !Watched.Buffer->Usable()) {
        Info.Failed = true;
      } else {
        zwlr_screencopy_frame_v1_copy_with_damage(Watched.Frame, Watched.Buffer->Buffer());
        Watched.Copying = true;
      }
    }
    if (Info.Failed) {
      zwlr_screencopy_frame_v1_destroy(Watched.Frame);
      Watched.Frame = nullptr;
      FBroken = true;
      return true;
    }
    if (!Info.Ready)
      return false;
    const auto Now = TClock::now();
    if (!Watched.Baselined)
      Info.Damage.clear();
    Watched.Baselined = true;
    for (const QRect& Box : Info.Damage) {
      // Output buffer pixels to layout pixels.
      const double S = Watched.Scale > 0 ? Watched.Scale : 1.0;
      const QRect Layout(Watched.Origin.x() + int(Box.x() / S), Watched.Origin.y() + int(Box.y() / S),
                         int(std::ceil(Box.width() / S)) + 1, int(std::ceil(Box.height() / S)) + 1);
      FDrawn += Layout;
      FHistory.emplace_back(Layout, Now);
    }
    zwlr_screencopy_frame_v1_destroy(Watched.Frame);
    Watched.Frame = nullptr;
    Request(Watched);
    wl_display_flush(FState.Display);
    return true;
  }

  TState& FState;
  TClock::time_point FStart;
  zwlr_screencopy_manager_v1* FManager = nullptr;
  std::vector<std::unique_ptr<TWatched>> FOutputs;
  QRegion FDrawn;
  std::vector<std::pair<QRect, TClock::time_point>> FHistory;
  bool FBroken = false;
};

std::unique_ptr<TWaylandScreenCopy::TDamageWatch> TWaylandScreenCopy::WatchDamage(const QRect& Area) {
  if (!CanCopy() || FState->Offer.ScreenCopyVersion < 2)
    return nullptr;
  return std::make_unique<TWatch>(*FState, Area);
}
