/*
 * Caches ready-made pictures of text lines, so that a line drawn again onto an RGB32 image can be
 * copied instead of laid out and rendered. DrawLine records a line the first time it is seen,
 * queues it on the second draw, and copies its picture once MakeWantedPictures has made it. Until
 * then, and whenever CanCopy or the pixel check refuses, it falls back to drawText. FPictures,
 * FWanted and FPixels are shared state: Clear empties all three, and the pixel count decides when
 * the cache starts afresh.
 */
#include "overlay/TextLineCache.h"

#include <QPainter>

namespace {
// About 40 MB of pictures; beyond it the cache starts afresh.
constexpr qsizetype MaxPixels = 10'000'000;
} // namespace

// Copying matches drawText only when nothing the picture cannot carry applies: an RGB32 image
// target, no transform or clip, SourceOver at full opacity, and an opaque pen and solid opaque
// background, whose colours go into the key.
bool TTextLineCache::CanCopy(const QPainter& Canvas) {
  const QPaintDevice* Device = Canvas.device();
  if (!Device || Device->devType() != QInternal::Image)
    return false;
  const auto* Target = static_cast<const QImage*>(Device);
  return Target->format() == QImage::Format_RGB32 && Canvas.transform().isIdentity() && !Canvas.hasClipping() &&
         Canvas.compositionMode() == QPainter::CompositionMode_SourceOver && Canvas.opacity() == 1.0 &&
         Canvas.pen().color().alpha() == 255 && Canvas.background().color().alpha() == 255 &&
         Canvas.background().style() == Qt::SolidPattern;
}

// The line is drawn over black, over white and over its background colour,
// on surfaces like the target. A pixel the same over black and white is the
// line's own; one untouched in both is left alone; any other mixes the line
// with what lies beneath and is taken as it comes out over the background.
void TTextLineCache::MakePicture(const TKey& Key, const TStyle& Style, TPicture& Picture) {
  // The probe carries the key's resolution, so the metrics match those of the target.
  QImage Probe(1, 1, QImage::Format_RGB32);
  Probe.setDotsPerMeterX(Key.DotsPerMeterX);
  Probe.setDotsPerMeterY(Key.DotsPerMeterY);
  const QString& Line = Key.Line;
  const QFontMetrics Metrics(Style.Font, &Probe);
  // A margin of one line height on every side leaves room for ink past the advance or ascent; for
  // an advance of 100 and a height of 20 the surfaces are 140 by 60, with the origin at (20, 20 +
  // ascent).
  const int Margin = Metrics.height();
  const QSize Size(Metrics.horizontalAdvance(Line) + 2 * Margin, Metrics.height() + 2 * Margin);
  const QPoint Origin(Margin, Margin + Metrics.ascent());
  const auto Draw = [&](const QColor& Beneath) {
    QImage Surface(Size, QImage::Format_RGB32);
    Surface.setDotsPerMeterX(Key.DotsPerMeterX);
    Surface.setDotsPerMeterY(Key.DotsPerMeterY);
    Surface.fill(Beneath);
    QPainter Painter(&Surface);
    Painter.setRenderHints(Style.Hints);
    Painter.setFont(Style.Font);
    Painter.setPen(Style.Pen);
    // Opaque background mode fills the text's rectangle with the background, so those pixels come
    // out the same over black and white and count as the line's own.
    Painter.setBackgroundMode(Qt::OpaqueMode);
    Painter.setBackground(Style.Background);
    Painter.drawText(Origin, Line);
    return Surface;
  };
  const QImage OverBlack = Draw(Qt::black);
  const QImage OverWhite = Draw(Qt::white);
  const QImage OverBack = Draw(Style.Background.color());

  enum TKind : uint8_t { Untouched, Own, Mixed };
  std::vector<TKind> Kinds(size_t(Size.width()) * Size.height());
  QRect Used;
  for (int Y = 0; Y < Size.height(); ++Y) {
    const auto* Black = reinterpret_cast<const QRgb*>(OverBlack.constScanLine(Y));
    const auto* White = reinterpret_cast<const QRgb*>(OverWhite.constScanLine(Y));
    for (int X = 0; X < Size.width(); ++X) {
      // Untouched needs pure black in one surface and pure white in the other; alpha is masked off
      // before comparing.
      const TKind Kind = Black[X] == White[X]                                                 ? Own
                         : (Black[X] & 0xFFFFFFu) == 0 && (White[X] & 0xFFFFFFu) == 0xFFFFFFu ? Untouched
                                                                                              : Mixed;
      Kinds[size_t(Y) * Size.width() + X] = Kind;
      if (Kind != Untouched)
        Used |= QRect(X, Y, 1, 1);
    }
  }
  // Ink at the border may have gone further than the surface reached.
  if (Used.isEmpty() || Used.left() == 0 || Used.top() == 0 || Used.right() == Size.width() - 1 ||
      Used.bottom() == Size.height() - 1)
    return;

  // Reached only with ink inside the margins; the early return above leaves Usable unset, so
  // DrawLine keeps drawing that line as text.
  bool AllOpaque = true;
  for (int Y = Used.top(); Y <= Used.bottom() && AllOpaque; ++Y)
    for (int X = Used.left(); X <= Used.right() && AllOpaque; ++X)
      AllOpaque = Kinds[size_t(Y) * Size.width() + X] != Untouched;
  // A picture without holes is copied rather than blended.
  QImage Image(Used.size(), AllOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  for (int Y = Used.top(); Y <= Used.bottom(); ++Y) {
    const auto* Back = reinterpret_cast<const QRgb*>(OverBack.constScanLine(Y));
    auto* Out = reinterpret_cast<QRgb*>(Image.scanLine(Y - Used.top()));
    for (int X = Used.left(); X <= Used.right(); ++X) {
      const TKind Kind = Kinds[size_t(Y) * Size.width() + X];
      // Untouched pixels become fully transparent; all others take their colour over the
      // background with alpha forced opaque, and Mixed positions are kept for DrawLine's check.
      Out[X - Used.left()] = Kind == Untouched ? 0 : Back[X] | 0xFF000000u;
      if (Kind == Mixed)
        Picture.Mixed.emplace_back(X - Used.left(), Y - Used.top());
    }
  }
  Picture.Image = Image;
  // Offset runs from the baseline point to the picture's top-left corner, so DrawLine places the
  // picture at X and Baseline plus Offset.
  Picture.Offset = Used.topLeft() - Origin;
  Picture.Usable = true;
}

void TTextLineCache::DrawLine(QPainter& Canvas, const TCanvasFont& Font, int X, int Baseline, const QString& Line) {
  if (Line.isEmpty() || !CanCopy(Canvas)) {
    Canvas.drawText(QPoint(X, Baseline), Line);
    return;
  }
  const auto* Target = static_cast<const QImage*>(Canvas.device());
  // The key holds everything that changes the pixels: text, font, pen and background colours, and
  // resolution.
  const TKey Key{Line,
                 Font,
                 Canvas.pen().color().rgb(),
                 Canvas.background().color().rgb(),
                 Target->dotsPerMeterX(),
                 Target->dotsPerMeterY()};
  auto It = FPictures.find(Key);
  if (It == FPictures.end()) {
    // Most lines are drawn once; only a line drawn again is pictured.
    if (FPixels >= MaxPixels)
      Clear();
    // An empty picture records that the line has been drawn; the size cap is checked only when a
    // new key arrives.
    FPictures.insert(Key, TPicture{});
    Canvas.drawText(QPoint(X, Baseline), Line);
    return;
  }
  TPicture& Picture = *It;
  if (Picture.State != TState::Made) {
    // On the second draw the line and its current style are queued once; later draws before the
    // picture is made fall back to text.
    if (Picture.State == TState::DrawnOnce) {
      Picture.State = TState::Wanted;
      FWanted.push_back({Key, TStyle{Canvas.font(), Canvas.pen(), Canvas.background(), Canvas.renderHints()}});
    }
    Canvas.drawText(QPoint(X, Baseline), Line);
    return;
  }
  const QPoint Corner = QPoint(X, Baseline) + Picture.Offset;
  bool Copy = Picture.Usable;
  // A mixed pixel was blended over the background colour, so the copy is right only where the
  // target beneath each such pixel already has that colour; positions outside the target are not
  // checked.
  if (Copy && !Picture.Mixed.empty()) {
    const QRgb Back = Canvas.background().color().rgb() & 0xFFFFFFu;
    for (const QPoint& Pixel : Picture.Mixed) {
      const QPoint At = Corner + Pixel;
      if (Target->rect().contains(At) && (Target->pixel(At) & 0xFFFFFFu) != Back) {
        Copy = false;
        break;
      }
    }
  }
  if (Copy)
    Canvas.drawImage(Corner, Picture.Image);
  else
    Canvas.drawText(QPoint(X, Baseline), Line);
}

bool TTextLineCache::MakeWantedPictures(std::chrono::milliseconds Budget) {
  const auto End = std::chrono::steady_clock::now() + Budget;
  while (!FWanted.empty() && std::chrono::steady_clock::now() < End) {
    // The newest requests are made first; the budget is checked before each picture, so one
    // picture may run past it.
    const auto [Key, Style] = std::move(FWanted.back());
    FWanted.pop_back();
    const auto It = FPictures.find(Key);
    // Entries whose key is gone or whose picture is no longer wanted are skipped.
    if (It == FPictures.end() || It->State != TState::Wanted)
      continue;
    MakePicture(Key, Style, *It);
    It->State = TState::Made;
    // A picture left unusable has a null image and adds nothing to the count.
    FPixels += It->Image.width() * It->Image.height();
  }
  // True while requests remain, so the caller knows to call again.
  return !FWanted.empty();
}

void TTextLineCache::Clear() {
  FPictures.clear();
  FWanted.clear();
  FPixels = 0;
}
