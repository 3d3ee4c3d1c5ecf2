/*
 * Keeps, for each window shown as a picture, its last picture, position and layer surfaces, and
 * draws them through the layer shell. Show records or replaces a window's entry and calls Present.
 * Present composes the picture, cuts it into one part per output it overlaps and shows each part
 * on its own surface, creating or dropping surfaces as needed. Refresh presents the stored picture
 * again with new Visible and Alpha, and Hide drops the entry with its surfaces. Find and Hide also
 * prune entries whose widget has been destroyed.
 */
#include "platform/wayland/WindowPictures.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <linux/input-event-codes.h>

#include <algorithm>

TWindowPictures::TWindowPictures(std::unique_ptr<TLayerShell> Shell) : FShell(std::move(Shell)) {}

TWindowPictures::~TWindowPictures() { FShown.clear(); }

// A picture of invalid size yields a null image, which Present treats as failure.
QImage TWindowPictures::Compose(const QImage& Picture, const std::optional<QRegion>& Visible, int Alpha) {
  QImage Result(Picture.size(), QImage::Format_ARGB32_Premultiplied);
  if (Result.isNull())
    return Result;
  Result.fill(Qt::transparent);
  QPainter Painter(&Result);
  if (Visible)
    Painter.setClipRegion(*Visible);
  Painter.setOpacity(std::clamp(Alpha, 0, 255) / 255.0);
  Painter.drawImage(0, 0, Picture);
  return Result;
}

// Returns a pointer into FShown, valid only until the vector next grows or is pruned.
TWindowPictures::TShown* TWindowPictures::Find(QWidget* Window) {
  // Windows gone since are forgotten here.
  FShown.erase(std::remove_if(FShown.begin(), FShown.end(), [](const TShown& S) { return !S.Window; }), FShown.end());
  const auto It = std::find_if(FShown.begin(), FShown.end(), [Window](const TShown& S) { return S.Window == Window; });
  return It == FShown.end() ? nullptr : &*It;
}

bool TWindowPictures::Has(QWidget* Window) const {
  return std::any_of(FShown.begin(), FShown.end(), [Window](const TShown& S) { return S.Window == Window; });
}

bool TWindowPictures::Present(TShown& Shown, const std::optional<QRegion>& Visible, int Alpha) {
  // Hidden rather than drawn clear: a copy of the screen then cannot see it
  // in any compositor.
  if (Alpha <= 0 || Shown.Picture.isNull()) {
    Shown.Surfaces.clear();
    return Usable();
  }
  const QImage Composed = Compose(Shown.Picture, Visible, Alpha);
  if (Composed.isNull())
    return false;
  // The parts of the window on each output; before the compositor has told
  // of its outputs, the whole window, which the surface places itself.
  std::vector<QRect> Parts;
  for (const QRect& Output : FShell->OutputRects())
    if (const QRect Part = Output & Shown.Geometry; !Part.isEmpty())
      Parts.push_back(Part);
  if (Parts.empty())
    Parts.push_back(Shown.Geometry);
  // Shrinking destroys the surfaces on outputs the window no longer touches; new slots start empty
  // and are created below.
  Shown.Surfaces.resize(Parts.size());
  // One surface takes the keyboard: the first output's part.
  std::function<void(uint32_t)> OnKeyPress;
  if (Shown.TakesKeyboard)
    OnKeyPress = [Window = Shown.Window](uint32_t Key) {
      if (Window && Key == KEY_ESC)
        QCoreApplication::postEvent(Window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
  bool Ok = true;
  for (size_t I = 0; I < Parts.size(); ++I) {
    if (!Shown.Surfaces[I])
      Shown.Surfaces[I] = FShell->CreateSurface();
    Shown.Surfaces[I]->TakeKeyboard(I == 0 ? OnKeyPress : nullptr);
    const QRect& Part = Parts[I];
    const QImage Picture =
        Part == Shown.Geometry ? Composed : Composed.copy(Part.translated(-Shown.Geometry.topLeft()));
    // Ok is combined after the call, so later parts are still shown when one fails.
    Ok = Shown.Surfaces[I]->Show(Picture, Part.topLeft()) && Ok;
  }
  return Ok;
}

bool TWindowPictures::Show(QWidget* Window, const QImage& Picture, const QRect& Geometry,
                           const std::optional<QRegion>& Visible, int Alpha, bool TakesKeyboard) {
  if (!Usable())
    return false;
  TShown* Shown = Find(Window);
  if (!Shown) {
    FShown.push_back({Window, {}, {}, {}, false});
    Shown = &FShown.back();
  }
  Shown->TakesKeyboard = TakesKeyboard;
  Shown->Picture = Picture;
  // Only Geometry's position counts; the size is always the picture's.
  Shown->Geometry = QRect(Geometry.topLeft(), Picture.size());
  return Present(*Shown, Visible, Alpha);
}

bool TWindowPictures::Refresh(QWidget* Window, const std::optional<QRegion>& Visible, int Alpha) {
  TShown* Shown = Find(Window);
  // A window never shown, or already hidden, has nothing to refresh, which counts as success.
  return !Shown || Present(*Shown, Visible, Alpha);
}

void TWindowPictures::Hide(QWidget* Window) {
  FShown.erase(std::remove_if(FShown.begin(), FShown.end(),
                              [Window](const TShown& S) { return !S.Window || S.Window == Window; }),
               FShown.end());
}
