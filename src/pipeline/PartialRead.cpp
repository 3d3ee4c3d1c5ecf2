#include "pipeline/PartialRead.h"

#include "imaging/GreyLevel.h"
#include "ocr/OCREngine.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A pixel has changed when its grey level moved by more than this, as in
// the change test.
constexpr int ChangedGrey = 25;
// Changed rows this close together are one band: the rows between the
// strokes of one line of text often do not change.
constexpr int BandGap = 4;
// Blank rows kept above and below a strip, so the engine sees the text with
// room around it, as in a whole read.
constexpr int StripMargin = 6;

bool Overlaps(const TIteratorResultList::value_type& Line, int Top, int Bottom) {
  return Line.Top < Bottom && Line.Bottom > Top;
}

} // namespace

std::vector<TBand> ChangedBands(const QImage& Before, const QImage& After) {
  if (Before.size() != After.size() || Before.isNull())
    return {};
  const QImage A = Before.convertToFormat(QImage::Format_RGB32);
  const QImage B = After.convertToFormat(QImage::Format_RGB32);
  const int Width = A.width();
  std::vector<uint8_t> GreyA(static_cast<size_t>(Width));
  std::vector<uint8_t> GreyB(static_cast<size_t>(Width));
  std::vector<TBand> Bands;
  for (int Y = 0; Y < A.height(); ++Y) {
    const uchar* RowA = A.constScanLine(Y);
    const uchar* RowB = B.constScanLine(Y);
    if (std::equal(RowA, RowA + 4 * Width, RowB))
      continue;
    GreyLevels(RowA, 4, Width, GreyA.data());
    GreyLevels(RowB, 4, Width, GreyB.data());
    bool Changed = false;
    for (int X = 0; X < Width && !Changed; ++X)
      Changed = std::abs(int(GreyA[size_t(X)]) - int(GreyB[size_t(X)])) > ChangedGrey;
    if (!Changed)
      continue;
    if (!Bands.empty() && Y - Bands.back().Bottom < BandGap)
      Bands.back().Bottom = Y + 1;
    else
      Bands.push_back({Y, Y + 1});
  }
  return Bands;
}

std::optional<std::vector<TBand>> StripsToReread(const TIteratorResultList& Lines, const std::vector<TBand>& Changed,
                                                 int Height) {
  for (size_t I = 1; I < Lines.size(); ++I)
    if (Lines[I].Top < Lines[I - 1].Top)
      return std::nullopt;
  std::vector<TBand> Strips;
  for (const TBand& Band : Changed) {
    TBand Strip{std::max(0, Band.Top - StripMargin), std::min(Height, Band.Bottom + StripMargin)};
    // Grown until no line is cut: a line reaching into the strip comes in
    // whole, with its margin, which may reach the next line.
    for (bool Grown = true; Grown;) {
      Grown = false;
      for (const TIteratorResult& Line : Lines) {
        if (!Overlaps(Line, Strip.Top, Strip.Bottom))
          continue;
        const TBand Wanted{std::max(0, Line.Top - StripMargin), std::min(Height, Line.Bottom + StripMargin)};
        if (Wanted.Top < Strip.Top || Wanted.Bottom > Strip.Bottom) {
          Strip = {std::min(Strip.Top, Wanted.Top), std::max(Strip.Bottom, Wanted.Bottom)};
          Grown = true;
        }
      }
    }
    if (!Strips.empty() && Strip.Top <= Strips.back().Bottom)
      Strips.back().Bottom = std::max(Strips.back().Bottom, Strip.Bottom);
    else
      Strips.push_back(Strip);
  }
  int Covered = 0;
  for (const TBand& Strip : Strips)
    Covered += Strip.Bottom - Strip.Top;
  if (2 * Covered > Height)
    return std::nullopt;
  return Strips;
}

TIteratorResultList RereadStrips(TOCREngine& Engine, const QImage& Capture, const TIteratorResultList& Lines,
                                 const std::vector<TBand>& Strips) {
  TIteratorResultList Result;
  for (const TIteratorResult& Line : Lines)
    if (std::none_of(Strips.begin(), Strips.end(),
                     [&](const TBand& Strip) { return Overlaps(Line, Strip.Top, Strip.Bottom); }))
      Result.push_back(Line);
  for (const TBand& Strip : Strips) {
    const QImage Part = Capture.copy(0, Strip.Top, Capture.width(), Strip.Bottom - Strip.Top);
    for (TIteratorResult Line : Engine.RecognizeLines(Part)) {
      Line.Top += Strip.Top;
      Line.Bottom += Strip.Top;
      Result.push_back(std::move(Line));
    }
  }
  // Lines keep their order when their tops are equal, so kept lines stay as
  // the engine ordered them.
  std::stable_sort(Result.begin(), Result.end(),
                   [](const TIteratorResult& A, const TIteratorResult& B) { return A.Top < B.Top; });
  return Result;
}
