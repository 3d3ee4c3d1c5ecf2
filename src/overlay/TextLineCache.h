#pragma once

#include "overlay/OverlayLayout.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <chrono>

#include <vector>

// Draws text lines with an opaque background exactly as QPainter::drawText
// does, faster when the same line is drawn again: once a line has been drawn
// twice, a picture of it is made (outside the paint, by MakeWantedPictures)
// and from then on the line is copied from it. Most of a line's pixels
// fall on its own background and are the same whatever lies beneath; the few
// that mix with the surface (a glyph reaching out of its cell) are pictured
// as they come out over the background colour, and the picture is used only
// where the surface there has that colour, which is the case inside the
// line's box. Anywhere else the line is drawn afresh.
class TTextLineCache {
public:
  // Draws Line at X and Baseline with the painter's font, pen and background
  // colour in opaque mode. Font names the painter's font for the cache.
  void DrawLine(QPainter& Canvas, const TCanvasFont& Font, int X, int Baseline, const QString& Line);
  // Makes the pictures of lines drawn twice, until Budget is spent; true
  // while some are still to be made. A picture takes about a millisecond,
  // too long to make inside the paint of a result with many lines.
  bool MakeWantedPictures(std::chrono::milliseconds Budget);
  bool WantsPictures() const { return !FWanted.empty(); }
  void Clear();

private:
  struct TKey {
    QString Line;
    TCanvasFont Font;
    QRgb Pen = 0;
    QRgb Back = 0;
    int DotsPerMeterX = 0;
    int DotsPerMeterY = 0;
    friend bool operator==(const TKey&, const TKey&) = default;
    friend size_t qHash(const TKey& Key, size_t Seed) {
      return qHashMulti(Seed, Key.Line, Key.Font, Key.Pen, Key.Back, Key.DotsPerMeterX, Key.DotsPerMeterY);
    }
  };
  // How a line is drawn, beyond its key.
  struct TStyle {
    QFont Font;
    QPen Pen;
    QBrush Background;
    QPainter::RenderHints Hints;
  };
  enum class TState : uint8_t { DrawnOnce, Wanted, Made };
  struct TPicture {
    TState State = TState::DrawnOnce;
    bool Usable = false;
    QImage Image;              // alpha 0 (premultiplied) where the line leaves the surface alone
    QPoint Offset;             // of the picture's corner from (X, Baseline)
    std::vector<QPoint> Mixed; // in the picture: pixels right only over the background colour
  };
  static bool CanCopy(const QPainter& Canvas);
  static void MakePicture(const TKey& Key, const TStyle& Style, TPicture& Picture);

  QHash<TKey, TPicture> FPictures;
  std::vector<std::pair<TKey, TStyle>> FWanted;
  qsizetype FPixels = 0;
};
