#pragma once

// Patches of ink (pixels joined side by side) and what they tell of the
// letters: their height, and which patches are the background's.

#include "imaging/EnhancerPlane.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace textenhancer {

// Ink patches this many letter heights tall are the background's, not text.
constexpr double TallPatch = 2.5;

// A patch of ink: pixels joined side by side, and the box around them.
struct TInkPatch {
  int Top, Bottom, Left, Right;
  const std::vector<std::pair<int, int>>& Pixels;
};

// The root of I in a union-find forest of parent links, halving the path
// on the way.
template <class TIndex> TIndex RootOf(std::vector<TIndex>& Parent, TIndex I) {
  while (Parent[I] != I)
    I = Parent[I] = Parent[Parent[I]];
  return I;
}

// Calls Visit(TInkPatch) for every patch of the pixels of Ink that are set,
// in the order of each patch's first pixel, row by row.
//
// The patches are found as runs of ink along the rows, each joined with the
// runs it touches in the row above: a patch of the background holds most of
// a picture's pixels, and following it run by run rather than pixel by
// pixel takes a fraction of the time.
template <class TVisit> void ForEachPatch(const TPlane<uint8_t>& Ink, const TVisit& Visit) {
  struct TRun {
    int Y, Left, Right; // Right included
  };
  std::vector<TRun> Runs;
  std::vector<uint32_t> Parent;
  size_t Above = 0, AboveEnd = 0; // the runs of the row above
  for (int Y = 0; Y < Ink.Height; ++Y) {
    const uint8_t* Row = Ink.Values.data() + size_t(Y) * size_t(Ink.Width);
    const size_t RowStart = Runs.size();
    for (int X = 0; X < Ink.Width;) {
      // Most of a row is not ink: eight pixels at a time go by unread.
      for (uint64_t Eight = 0; X + 8 <= Ink.Width && (std::memcpy(&Eight, Row + X, 8), Eight == 0);)
        X += 8;
      if (X >= Ink.Width)
        break;
      if (!Row[X]) {
        ++X;
        continue;
      }
      const int Left = X;
      while (X < Ink.Width && Row[X])
        ++X;
      const auto Index = uint32_t(Runs.size());
      Runs.push_back({Y, Left, X - 1});
      Parent.push_back(Index);
      // Runs above that end before this one starts touch none after it.
      while (Above < AboveEnd && Runs[Above].Right < Left)
        ++Above;
      for (size_t A = Above; A < AboveEnd && Runs[A].Left <= X - 1; ++A) {
        const uint32_t Mine = RootOf(Parent, Index), Theirs = RootOf(Parent, uint32_t(A));
        // The older run's root stays: a patch is named by its first run.
        if (Mine != Theirs)
          Parent[std::max(Mine, Theirs)] = std::min(Mine, Theirs);
      }
    }
    Above = RowStart;
    AboveEnd = Runs.size();
  }
  // Runs grouped by patch; patches in the order of their first run.
  std::vector<uint32_t> Patch(Runs.size()), First, Count;
  for (size_t I = 0; I < Runs.size(); ++I) {
    const uint32_t R = RootOf(Parent, uint32_t(I));
    if (R == I) {
      Patch[I] = uint32_t(First.size());
      First.push_back(uint32_t(I));
      Count.push_back(0);
    } else {
      Patch[I] = Patch[R];
    }
    ++Count[Patch[I]];
  }
  std::vector<uint32_t> Start(Count.size() + 1, 0), Members(Runs.size());
  for (size_t P = 0; P < Count.size(); ++P)
    Start[P + 1] = Start[P] + Count[P];
  std::vector<uint32_t> Next(Start.begin(), Start.end() - 1);
  for (size_t I = 0; I < Runs.size(); ++I)
    Members[Next[Patch[I]]++] = uint32_t(I);
  std::vector<std::pair<int, int>> Pixels;
  for (size_t P = 0; P < Count.size(); ++P) {
    const TRun& Head = Runs[First[P]];
    int Top = Head.Y, Bottom = Head.Y, Left = Head.Left, Right = Head.Right;
    Pixels.clear();
    for (uint32_t M = Start[P]; M < Start[P + 1]; ++M) {
      const TRun& Run = Runs[Members[M]];
      Bottom = std::max(Bottom, Run.Y), Left = std::min(Left, Run.Left), Right = std::max(Right, Run.Right);
      for (int X = Run.Left; X <= Run.Right; ++X)
        Pixels.push_back({X, Run.Y});
    }
    Visit(TInkPatch{Top, Bottom, Left, Right, Pixels});
  }
}

// The median height of the letter-like connected components of Ink: about
// the x-height of the text.
int TypicalLetterHeight(const TPlane<uint8_t>& Ink);

// Map (dark ink on white) with every patch of ink much taller than its
// letters turned to paper: a patch of the background lighter or darker than
// the rest, which no letter is.
void EraseTallPatches(TPlane<uint8_t>& Map);

// The rows of letters among the patches of Ink (see KeepTextRows): Marks
// is 1 on their patches; LetterHeight is the median height of the letters of
// the longer rows, 0 when there is no row. Rows of patches far smaller than
// those letters (specks) or far larger are no rows.
struct TTextRows {
  TPlane<uint8_t> Marks;
  int LetterHeight = 0;
  size_t Longest = 0; // letters of the longest row
};
TTextRows FindTextRows(const TPlane<uint8_t>& Ink);

// Map (dark ink on white) turned to paper everywhere but on and right
// beside Marks: their soft edges stay, the faint rest goes.
void KeepMarks(TPlane<uint8_t>& Map, const TPlane<uint8_t>& Marks);

// Map (dark ink on white) with only its rows of letters left: patches of
// like height side by side along a line, close together, at least
// MinRowLetters of them, most on one baseline; and the dots, commas and
// accents within such a row. Everything else is turned to paper: the
// patches a photo leaves around a subtitle, which Tesseract would read as
// words of junk.
void KeepTextRows(TPlane<uint8_t>& Map);

} // namespace textenhancer
