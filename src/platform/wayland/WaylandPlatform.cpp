#include "platform/wayland/WaylandPlatform.h"

#include "platform/Desktop.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/WaylandChoice.h"

#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <thread>

using TClock = std::chrono::steady_clock;

// Waits for what the compositor draws once Korvex's windows are gone. The
// compositor keeps every window's last picture, so uncovering needs no
// program to draw again: the frame the compositor draws next shows what
// lies beneath, and its damage report says which part that frame drew.
class TWaylandPlatform::TCompositorRepaintWatch : public TRepaintWatch {
public:
  explicit TCompositorRepaintWatch(TWaylandPlatform& Platform) : FPlatform(Platform) {
    const std::lock_guard Lock(FPlatform.FLock);
    // Korvex's windows may lie on any output: all are watched.
    FDamage = FPlatform.FCopy->WatchDamage(QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21));
  }

  bool WaitUntilRepainted(const QRegion& Region, std::chrono::milliseconds Limit) override {
    const auto Deadline = TClock::now() + Limit;
    const std::lock_guard Lock(FPlatform.FLock);
    if (!FDamage)
      return NextFrameDrawn(Region);
    // Every call reads what the compositor has reported since the last,
    // also one with no time to wait (the GUI thread looks between events).
    std::chrono::milliseconds Wait(0);
    for (;;) {
      if (!FDamage->Poll(Wait)) {
        // The compositor stopped reporting damage: a copy it makes now
        // comes from a frame drawn after the windows went.
        FDamage.reset();
        return NextFrameDrawn(Region);
      }
      const auto Now = TClock::now();
      const bool Drawn = (Region - FDamage->Drawn()).isEmpty();
      const auto QuietSince = FDamage->LastDrawnIn(Region);
      if (Drawn && Now - QuietSince >= RepaintQuietTime)
        return true;
      if (Now >= Deadline)
        return false;
      // Up to the end of the quiet time, or of Limit.
      Wait = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now);
      if (Drawn)
        Wait =
            std::min(Wait, std::chrono::duration_cast<std::chrono::milliseconds>(QuietSince + RepaintQuietTime - Now) +
                               std::chrono::milliseconds(1));
      Wait = std::max(Wait, std::chrono::milliseconds(0));
    }
  }

private:
  // Without damage reports: the compositor copies on its next frame, which
  // it draws after everything it had been told before the copy was asked.
  bool NextFrameDrawn(const QRegion& Region) {
    if (!FNextFrameSeen && !Region.isEmpty()) {
      const QRect Box = Region.boundingRect();
      QString Ignored;
      FPlatform.FCopy->Copy({Box.x(), Box.y(), Box.x() + 1, Box.y() + 1}, &Ignored);
      FNextFrameSeen = true;
    }
    return true;
  }

  TWaylandPlatform& FPlatform;
  std::unique_ptr<TWaylandScreenCopy::TDamageWatch> FDamage;
  bool FNextFrameSeen = false;
};

// Re-applies the compositor opacity of windows each time they are shown:
// sway forgets a window's opacity when it is unmapped, and a window not yet
// shown has no opacity to set.
class TWaylandPlatform::TExposeFilter : public QObject {
public:
  explicit TExposeFilter(TWaylandPlatform& Platform) : FPlatform(Platform) {}
  QHash<QWindow*, std::pair<QPointer<QWidget>, int>> Alphas;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Expose)
      return false;
    auto* Window = static_cast<QWindow*>(Watched);
    const auto It = Alphas.find(Window);
    if (It != Alphas.end() && It->first && Window->isExposed())
      Apply(It->first, It->second, 0);
    return false;
  }

private:
  // sway may learn of the window a moment after X11 exposes it: a few tries.
  void Apply(QPointer<QWidget> Widget, int Alpha, int Attempt) {
    if (!Widget || FPlatform.FX11->WindowAlpha(Widget) != Alpha)
      return;
    QString Error;
    if (!FPlatform.ApplySwayOpacity(Widget, Alpha, &Error) && Attempt < 20)
      QTimer::singleShot(25, Widget, [this, Widget, Alpha, Attempt] { Apply(Widget, Alpha, Attempt + 1); });
  }
  TWaylandPlatform& FPlatform;
};

TWaylandPlatform::TWaylandPlatform(std::unique_ptr<TPlatform> X11, std::unique_ptr<TWaylandScreenCopy> Copy,
                                   std::unique_ptr<TLayerShell> LayerShell)
    : FX11(std::move(X11)), FCopy(std::move(Copy)), FSway(TSwayIpc::Connect()) {
  if (LayerShell)
    FPictures = std::make_unique<TWindowPictures>(std::move(LayerShell));
}

TWaylandPlatform::~TWaylandPlatform() = default;

namespace {

// How long the compositor may take to say where the pointer is: a cover
// surface mapped and entered, a frame or two.
constexpr std::chrono::milliseconds PointerLimit(250);
// How long a portal screenshot may take: GNOME's first one waits for the
// user's answer (TPortalScreenshot allows a minute for that).
constexpr std::chrono::seconds PortalLimit(10);
// How long the screen is left to settle after Korvex's windows are hidden
// where the compositor reports no damage (the portal's desktops): three
// frames at 60 Hz, for the window manager to apply what XWayland passed on.
constexpr std::chrono::milliseconds PortalSettleTime(50);

} // namespace

// Where nothing reports what the compositor draws: the screen counts as
// repainted a fixed settle time after the watch began.
class TWaylandPlatform::TSettleWatch : public TRepaintWatch {
public:
  bool WaitUntilRepainted(const QRegion&, std::chrono::milliseconds Limit) override {
    const auto Settled = FStart + PortalSettleTime;
    if (TClock::now() < Settled && TClock::now() + Limit >= Settled)
      std::this_thread::sleep_until(Settled);
    return TClock::now() >= Settled;
  }

private:
  TClock::time_point FStart = TClock::now();
};

QImage TWaylandPlatform::CopyThroughPortal(const TRect& Rect) {
  QString Error;
  const QImage Desktop = TPortalScreenshot::Take(PortalLimit, &Error);
  if (Desktop.isNull())
    throw std::runtime_error(Error.toStdString());
  // The picture's corner is the layout's top-left corner.
  QPoint Origin(INT_MAX, INT_MAX);
  for (const TRect& Monitor : FX11->Monitors())
    Origin = QPoint(std::min(Origin.x(), Monitor.Left), std::min(Origin.y(), Monitor.Top));
  if (Origin.x() == INT_MAX)
    Origin = QPoint(0, 0);
  QImage Copy(Rect.Width(), Rect.Height(), QImage::Format_RGB32);
  if (Copy.isNull())
    throw std::runtime_error("no memory for the screen copy");
  Copy.fill(Qt::black);
  QPainter(&Copy).drawImage(QPoint(Origin.x() - Rect.Left, Origin.y() - Rect.Top), Desktop);
  return Copy;
}

QImage TWaylandPlatform::CopyScreen(const TRect& Rect) {
  if (Rect.IsEmpty())
    return QImage();
  const std::lock_guard Lock(FLock);
  if (!FCopy)
    return CopyThroughPortal(Rect);
  QString Error;
  QImage Copy = FCopy->Copy(Rect, &Error);
  if (Copy.isNull())
    throw std::runtime_error(QStringLiteral("화면을 캡처할 수 없습니다: %1").arg(Error).toStdString());
  return Copy;
}

void TWaylandPlatform::SetWindowAlpha(QWidget* Window, int Alpha) {
  FX11->SetWindowAlpha(Window, Alpha);
  RefreshPicture(Window);
  if (!FSway)
    return;
  Alpha = FX11->WindowAlpha(Window);
  ReapplyWhenShown(Window, Alpha);
  // A window whose picture stands in for it is not in sway's tree.
  if (!Window->isVisible() || Window->testAttribute(Qt::WA_DontShowOnScreen))
    return;
  QString Error;
  if (!ApplySwayOpacity(Window, Alpha, &Error))
    std::fprintf(stderr, "korvex: sway did not set the opacity of a window: %s\n", qPrintable(Error));
}

bool TWaylandPlatform::ApplySwayOpacity(QWidget* Window, int Alpha, QString* Error) {
  // sway must know the window before a command can name it.
  const WId Id = Window->winId();
  FX11->Sync();
  const QString Command = QStringLiteral("[id=%1] opacity %2").arg(Id).arg(Alpha / 255.0, 0, 'f', 4);
  if (FSway->Run(Command, Error))
    return true;
  // A restarted sway: its socket is new.
  if (auto Again = TSwayIpc::Connect()) {
    FSway = std::move(Again);
    return FSway->Run(Command, Error);
  }
  return false;
}

void TWaylandPlatform::ReapplyWhenShown(QWidget* Window, int Alpha) {
  if (!FExposeFilter)
    FExposeFilter = std::make_unique<TExposeFilter>(*this);
  Window->winId();
  QWindow* Handle = Window->windowHandle();
  if (!Handle)
    return;
  auto& Alphas = FExposeFilter->Alphas;
  // Windows gone since are forgotten here.
  for (auto It = Alphas.begin(); It != Alphas.end();)
    It = It->first ? std::next(It) : Alphas.erase(It);
  if (Alpha == 255) {
    if (Alphas.remove(Handle))
      Handle->removeEventFilter(FExposeFilter.get());
    return;
  }
  if (!Alphas.contains(Handle))
    Handle->installEventFilter(FExposeFilter.get());
  Alphas.insert(Handle, {Window, Alpha});
}

void TWaylandPlatform::SetWindowColorKeyRegion(QWidget* Window, const QRegion& Visible) {
  FX11->SetWindowColorKeyRegion(Window, Visible);
  RefreshPicture(Window);
}

void TWaylandPlatform::ClearWindowColorKey(QWidget* Window) {
  FX11->ClearWindowColorKey(Window);
  RefreshPicture(Window);
}

bool TWaylandPlatform::ShowWindowPicture(QWidget* Window, const QImage& Picture, const QRect& Geometry,
                                         bool TakesKeyboard) {
  if (!FPictures)
    return false;
  return PictureShown(FPictures->Show(Window, Picture, Geometry, FX11->WindowColorKeyRegion(Window),
                                      FX11->WindowAlpha(Window), TakesKeyboard));
}

void TWaylandPlatform::HideWindowPicture(QWidget* Window) {
  if (FPictures)
    FPictures->Hide(Window);
}

void TWaylandPlatform::RefreshPicture(QWidget* Window) {
  if (FPictures && FPictures->Has(Window))
    PictureShown(FPictures->Refresh(Window, FX11->WindowColorKeyRegion(Window), FX11->WindowAlpha(Window)));
}

bool TWaylandPlatform::PictureShown(bool Shown) {
  if (!Shown && !FPictureFailureReported) {
    FPictureFailureReported = true;
    const QString Why = FPictures->Usable() ? QStringLiteral("no shared memory for its picture") : FPictures->Error();
    std::fprintf(stderr,
                 "korvex: the overlay goes back to an XWayland window, which the compositor may place elsewhere: %s\n",
                 qPrintable(Why));
  }
  return Shown;
}

void TWaylandPlatform::FindCursor(std::function<void(QPoint)> Found) {
  if (!FPictures || !FPictures->Usable())
    return Found(FX11->CursorPos());
  FPictures->Shell().FindPointer(PointerLimit, [this, Found = std::move(Found)](std::optional<QPoint> Where) {
    if (!Where && !FPointerFailureReported) {
      FPointerFailureReported = true;
      std::fprintf(stderr, "korvex: the compositor did not say where the pointer is; XWayland's last position is "
                           "used, which is right only over X11 windows\n");
    }
    Found(Where ? *Where : FX11->CursorPos());
  });
}

std::unique_ptr<TRepaintWatch> TWaylandPlatform::WatchRepaints() {
  return std::make_unique<TCompositorRepaintWatch>(*this);
}

TDesktopConnection CreateDesktopPlatform() {
  TDesktopConnection Result;
  Result.WaylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const QString Asked = qEnvironmentVariable("KORVEX_PLATFORM");
  const TDesktopWish Wish = Asked == QLatin1String("x11")      ? TDesktopWish::X11
                            : Asked == QLatin1String("portal") ? TDesktopWish::Portal
                                                               : TDesktopWish::Any;
  std::unique_ptr<TWaylandScreenCopy> Copy;
  std::optional<TWaylandOffer> Offer;
  std::optional<bool> Portal;
  QString ConnectError;
  if (Result.WaylandSession && Wish != TDesktopWish::X11) {
    TWaylandOffer Offered;
    Copy = TWaylandScreenCopy::Connect(&ConnectError, &Offered);
    if (Copy)
      Offer = Offered;
    // Starting the portal takes a moment: only where it may be used.
    if (PortalNeeded(Offer, Wish))
      Portal = TPortalScreenshot::Offered(std::chrono::seconds(5));
  }
  const TDesktopChoice Choice = ChooseDesktop(Result.WaylandSession, Offer, ConnectError, Wish, Portal);
  std::unique_ptr<TPlatform> X11 = CreateX11Platform(&Result.Error);
  if (!X11)
    return Result;
  // The overlay's picture goes on a layer surface where the compositor
  // offers one; elsewhere the overlay stays an XWayland window.
  std::unique_ptr<TLayerShell> LayerShell;
  if (Choice.Kind != TDesktopKind::X11 && Offer && Offer->LayerShell) {
    QString Why;
    LayerShell = TLayerShell::Connect(&Why);
    if (!LayerShell)
      std::fprintf(stderr,
                   "korvex: the overlay stays an XWayland window, which the compositor may place elsewhere: %s\n",
                   qPrintable(Why));
  }
  Result.PointerAnywhere = Choice.Kind != TDesktopKind::X11 && LayerShell;
  switch (Choice.Kind) {
  case TDesktopKind::WaylandScreenCopy:
    Result.Platform = std::make_unique<TWaylandPlatform>(std::move(X11), std::move(Copy), std::move(LayerShell));
    Result.CompositorCopy = true;
    break;
  case TDesktopKind::WaylandPortal:
    Result.Platform = std::make_unique<TWaylandPlatform>(std::move(X11), nullptr, std::move(LayerShell));
    Result.PortalCopy = true;
    break;
  case TDesktopKind::X11:
    Result.Platform = std::move(X11);
    Result.WhyXWayland = Choice.WhyX11;
    break;
  }
  return Result;
}
