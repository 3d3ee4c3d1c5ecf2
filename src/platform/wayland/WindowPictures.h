#pragma once

#include "platform/wayland/LayerSurface.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// The pictures of Korvex's windows that the compositor shows in their
// place: what the window shows itself on X11, its colour key cut out and
// its alpha applied (see TPlatform::ShowWindowPicture). A layer surface
// lies on one output, so a window across several has one surface on each,
// showing the part of its picture that lies there.
class TWindowPictures {
public:
  explicit TWindowPictures(std::unique_ptr<TLayerShell> Shell);
  ~TWindowPictures();

  bool Usable() const { return FShell->Usable(); }
  TLayerShell& Shell() { return *FShell; }
  // Why the connection failed.
  QString Error() const { return FShell->Error(); }

  // Shows Picture (RGB32, the window's client area) at Geometry: the part
  // Visible holds, or all of it without a colour key, at Alpha (0..255;
  // 0 hides it). With TakesKeyboard it takes the keyboard, and Escape
  // pressed on it reaches Window as a key event. False when the compositor
  // cannot be asked.
  bool Show(QWidget* Window, const QImage& Picture, const QRect& Geometry, const std::optional<QRegion>& Visible,
            int Alpha, bool TakesKeyboard = false);
  // Window's last picture again, with another colour key or alpha; true
  // when it has none.
  bool Refresh(QWidget* Window, const std::optional<QRegion>& Visible, int Alpha);
  void Hide(QWidget* Window);
  bool Has(QWidget* Window) const;

  // Picture as the compositor is to show it: premultiplied ARGB, clear
  // outside Visible, the rest at Alpha.
  static QImage Compose(const QImage& Picture, const std::optional<QRegion>& Visible, int Alpha);

private:
  struct TShown {
    QPointer<QWidget> Window;
    std::vector<std::unique_ptr<TLayerSurface>> Surfaces; // one per output it lies on
    QImage Picture;
    QRect Geometry;
    bool TakesKeyboard = false;
  };
  TShown* Find(QWidget* Window);
  bool Present(TShown& Shown, const std::optional<QRegion>& Visible, int Alpha);

  // Declared first, so that the surfaces go before their connection.
  std::unique_ptr<TLayerShell> FShell;
  std::vector<TShown> FShown;
};
