#include "pipeline/PartialRead.h"

#include "imaging/GreyLevel.h"
#include "ocr/OCREngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Rows between two strips stacked into one picture.
constexpr int StripGap = 2 * StripMargin;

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

namespace {

// Strips of Capture one under the other, StripGap rows apart; Tops gets
// where each strip begins in the stack.
QImage StackStrips(const QImage& Capture, const std::vector<TBand>& Strips, std::vector<int>* Tops) {
  int Height = 0;
  for (const TBand& Strip : Strips)
    Height += Strip.Bottom - Strip.Top;
  Height += StripGap * int(Strips.size() > 0 ? Strips.size() - 1 : 0);
  QImage Stack(Capture.width(), Height, Capture.format());
  Stack.setColorTable(Capture.colorTable());
  const qsizetype RowBytes = std::min(Stack.bytesPerLine(), Capture.bytesPerLine());
  int Y = 0;
  for (size_t I = 0; I < Strips.size(); ++I) {
    const TBand& Strip = Strips[I];
    if (I > 0) {
      // The gap continues the rows on either side of it, half each, so it
      // adds no more than the one edge between them.
      const int Above = Strips[I - 1].Bottom - 1;
      for (int G = 0; G < StripGap; ++G, ++Y)
        std::memcpy(Stack.scanLine(Y), Capture.constScanLine(G < StripGap / 2 ? Above : Strip.Top), size_t(RowBytes));
    }
    Tops->push_back(Y);
    for (int Row = Strip.Top; Row < Strip.Bottom; ++Row, ++Y)
      std::memcpy(Stack.scanLine(Y), Capture.constScanLine(Row), size_t(RowBytes));
  }
  return Stack;
}

} // namespace

TIteratorResultList RereadStrips(TOCREngine& Engine, const QImage& Capture, const TIteratorResultList& Lines,
                                 const std::vector<TBand>& Strips) {
  TIteratorResultList Result;
  for (const TIteratorResult& Line : Lines)
    if (std::none_of(Strips.begin(), Strips.end(),
                     [&](const TBand& Strip) { return Overlaps(Line, Strip.Top, Strip.Bottom); }))
      Result.push_back(Line);
  if (!Strips.empty()) {
    // One read of the strips stacked, not one per strip: each read has a
    // cost of its own, and enhancement reads a picture several times.
    std::vector<int> StackTops;
    const QImage Stack = StackStrips(Capture, Strips, &StackTops);
    for (TIteratorResult Line : Engine.RecognizeLines(Stack)) {
      // The strip holding the line's middle; the gaps split half and half.
      const int Middle = (Line.Top + Line.Bottom) / 2;
      size_t Index = 0;
      while (Index + 1 < Strips.size() && Middle >= StackTops[Index + 1] - StripGap / 2)
        ++Index;
      const int Shift = Strips[Index].Top - StackTops[Index];
      Line.Top += Shift;
      Line.Bottom += Shift;
      Result.push_back(std::move(Line));
    }
  }
  // Lines keep their order when their tops are equal, so kept lines stay as
  // the engine ordered them.
  std::stable_sort(Result.begin(), Result.end(),
                   [](const TIteratorResult& A, const TIteratorResult& B) { return A.Top < B.Top; });
  return Result;
}
