#pragma once

#include "platform/Platform.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WaylandScreenCopy.h"
#include "platform/wayland/WindowPictures.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <mutex>

// The desktop in a Wayland session whose compositor copies the screen: Qt's
// windows, the pointer, the keyboard and window shapes go through XWayland
// as on X11 (X11 holds them), the screen's pixels and its repaints come
// from the compositor, which alone sees every window: through the wlroots
// screen copy (Copy), or else through the Screenshot portal. Where the
// compositor offers the layer shell (LayerShell), the overlay's picture
// lies on a layer surface at the overlay's place, which XWayland's windows
// under sway cannot be put at.
class TWaylandPlatform : public TPlatform {
public:
  TWaylandPlatform(std::unique_ptr<TPlatform> X11, std::unique_ptr<TWaylandScreenCopy> Copy,
                   std::unique_ptr<TLayerShell> LayerShell = nullptr);
  ~TWaylandPlatform() override;

  QSize PrimaryScreenSize() override { return FX11->PrimaryScreenSize(); }
  std::vector<TRect> Monitors() override { return FX11->Monitors(); }
  TRect WorkArea() override { return FX11->WorkArea(); }
  QPoint CursorPos() override { return FX11->CursorPos(); }
  // Asks the compositor through the layer shell where it is offered; else,
  // or when it does not tell in time, XWayland's last position.
  void FindCursor(std::function<void(QPoint)> Found) override;
  bool IsKeyDown(TKey Key) override { return FX11->IsKeyDown(Key); }
  // Throws std::runtime_error when the compositor fails to copy: a black
  // picture would pass for a screen without text.
  QImage CopyScreen(const TRect& Rect) override;
  // Besides X11's opacity and shape, which a Wayland compositor does not
  // heed when it draws an XWayland window, the compositor's own opacity
  // where it has one (sway).
  void SetWindowAlpha(QWidget* Window, int Alpha) override;
  bool IsCompositing() override { return FSway || FX11->IsCompositing(); }
  int WindowAlpha(QWidget* Window) override { return FX11->WindowAlpha(Window); }
  void SetWindowColorKeyRegion(QWidget* Window, const QRegion& Visible) override;
  void ClearWindowColorKey(QWidget* Window) override;
  std::optional<QRegion> WindowColorKeyRegion(QWidget* Window) override { return FX11->WindowColorKeyRegion(Window); }
  uint32_t GlobalAddAtom(const QString& Name) override { return FX11->GlobalAddAtom(Name); }
  THotKeyResult RegisterHotKey(QWidget* Window, uint32_t Id, uint32_t Modifiers, uint32_t VirtualKey) override {
    return FX11->RegisterHotKey(Window, Id, Modifiers, VirtualKey);
  }
  void UnregisterHotKey(QWidget* Window, uint32_t Id) override { FX11->UnregisterHotKey(Window, Id); }
  TOcrService* OcrService() override { return FX11->OcrService(); }
  QMargins FrameExtents(QWidget* Window) override { return FX11->FrameExtents(Window); }
  void KeepOffTaskbar(QWidget* Window) override { FX11->KeepOffTaskbar(Window); }
  void HandleCloseRequests(QWidget* Window, std::function<void()> OnClose) override {
    FX11->HandleCloseRequests(Window, std::move(OnClose));
  }
  std::unique_ptr<TRepaintWatch> WatchRepaints() override;
  void Sync() override { FX11->Sync(); }
  bool ShowsWindowPictures() override { return FPictures && FPictures->Usable(); }
  bool ShowWindowPicture(QWidget* Window, const QImage& Picture, const QRect& Geometry, bool TakesKeyboard) override;
  bool PicturesTakeKeyboard() override { return FPictures && FPictures->Shell().HasKeyboard(); }
  void HideWindowPicture(QWidget* Window) override;

private:
  class TCompositorRepaintWatch;
  class TSettleWatch;
  // A copy of Rect from a portal screenshot of the whole desktop.
  QImage CopyThroughPortal(const TRect& Rect);
  std::unique_ptr<TPlatform> FX11;
  // The copies run on the pipeline's worker, the repaint watches on the GUI
  // thread; they share the connection and take turns.
  std::mutex FLock;
  // None: the portal copies.
  std::unique_ptr<TWaylandScreenCopy> FCopy;
  // sway's IPC, where sway runs; reconnected once when a command fails.
  std::unique_ptr<TSwayIpc> FSway;
  // Windows whose compositor opacity differs from 1, applied again each
  // time the compositor shows them anew.
  class TExposeFilter;
  std::unique_ptr<TExposeFilter> FExposeFilter;
  // Sets Window's opacity in sway; false when sway would not.
  bool ApplySwayOpacity(QWidget* Window, int Alpha, QString* Error);
  void ReapplyWhenShown(QWidget* Window, int Alpha);
  // Pictures of windows on layer surfaces; none without the layer shell.
  std::unique_ptr<TWindowPictures> FPictures;
  // Shows Window's picture again with its colour key and alpha of now.
  void RefreshPicture(QWidget* Window);
  // Tells once that pictures cannot be shown; false then.
  bool PictureShown(bool Shown);
  bool FPictureFailureReported = false;
  bool FPointerFailureReported = false;
};
