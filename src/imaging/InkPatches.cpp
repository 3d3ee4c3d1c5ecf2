#include "imaging/InkPatches.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace textenhancer {

int TypicalLetterHeight(const TPlane<uint8_t>& Ink) {
  std::vector<int> Heights;
  ForEachPatch(Ink, [&](const TInkPatch& Patch) {
    const int H = Patch.Bottom - Patch.Top + 1, W = Patch.Right - Patch.Left + 1;
    if (H >= 3 && Patch.Pixels.size() >= 4 && W <= 3 * H && H <= Ink.Height / 2)
      Heights.push_back(H);
  });
  if (Heights.size() < 3)
    return 0;
  return Percentile(Heights, 0.5);
}

void EraseTallPatches(TPlane<uint8_t>& Map) {
  TPlane<uint8_t> Ink(Map.Width, Map.Height);
  for (size_t I = 0; I < Map.Values.size(); ++I)
    Ink.Values[I] = Map.Values[I] < 128;
  const int LetterHeight = TypicalLetterHeight(Ink);
  if (LetterHeight <= 0)
    return;
  ForEachPatch(Ink, [&](const TInkPatch& Patch) {
    if (Patch.Bottom - Patch.Top + 1 > TallPatch * LetterHeight)
      for (const auto& [X, Y] : Patch.Pixels)
        Map.At(X, Y) = 255;
  });
}

namespace {

// A row of letters has this many patches or more.
constexpr size_t MinRowLetters = 3;
// Neighbours in a row: the smaller overlaps the other's height by at least
// this share, the taller is at most this many times the smaller (an "l"
// beside an "o"), and the gap between them is at most this many times the
// taller one's height (a word space in a wide font).
constexpr double RowOverlap = 0.5;
constexpr double RowHeightRatio = 2.5;
constexpr double RowGap = 1.2;
// Of a row's letters, at least this share sits on one baseline: the bottom
// within BaselineSpread of the row's letter height from the median bottom.
constexpr double BaselineShare = 0.5;
constexpr double BaselineSpread = 0.2;
// The letters of a row are, in the median, at least this share as wide as
// they are tall.
constexpr double MinLetterShape = 0.3;
// Rows whose letters are less than this share of the text's letter height
// are specks; rows more than this many times larger are no headings.
constexpr double SpeckRowShare = 0.5;
constexpr double HeadingRowRatio = 3.0;
// How far a mark's soft edge reaches beyond its ink.
constexpr int MarkEdge = 2;

struct TPatchBox {
  int Top, Bottom, Left, Right;
  size_t First, Count; // the patch's pixels in the list of all of them
  int Height() const { return Bottom - Top + 1; }
};

bool Neighbours(const TPatchBox& A, const TPatchBox& B) {
  const int Low = std::min(A.Height(), B.Height()), High = std::max(A.Height(), B.Height());
  const int Overlap = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top) + 1;
  const int Gap = std::max(A.Left, B.Left) - std::min(A.Right, B.Right) - 1;
  return Overlap >= RowOverlap * Low && High <= RowHeightRatio * Low && Gap <= RowGap * High;
}

// The median height of the patches of Row (indices into Boxes).
int RowHeight(const std::vector<TPatchBox>& Boxes, const std::vector<size_t>& Row) {
  std::vector<int> Heights;
  for (const size_t I : Row)
    Heights.push_back(Boxes[I].Height());
  return Percentile(Heights, 0.5);
}

// Whether Letters (indices into Boxes) make a row of text.
bool IsTextRow(const std::vector<TPatchBox>& Boxes, const std::vector<size_t>& Letters) {
  if (Letters.size() < MinRowLetters)
    return false;
  std::vector<int> Bottoms, Heights;
  for (const size_t I : Letters) {
    Bottoms.push_back(Boxes[I].Bottom);
    Heights.push_back(Boxes[I].Height());
  }
  const int Bottom = Percentile(Bottoms, 0.5), Height = Percentile(Heights, 0.5);
  const double Spread = std::max(1.0, BaselineSpread * Height);
  const auto OnBaseline = std::count_if(Letters.begin(), Letters.end(),
                                        [&](size_t I) { return std::abs(Boxes[I].Bottom - Bottom) <= Spread; });
  // Most letters are about as wide as they are tall; blades of grass and
  // the edges of leaves are not.
  std::vector<double> Shapes;
  for (const size_t I : Letters)
    Shapes.push_back(double(Boxes[I].Right - Boxes[I].Left + 1) / Boxes[I].Height());
  return double(OnBaseline) >= BaselineShare * double(Letters.size()) && Percentile(Shapes, 0.5) >= MinLetterShape;
}

} // namespace

TTextRows FindTextRows(const TPlane<uint8_t>& Ink) {
  std::vector<TPatchBox> Boxes;
  std::vector<std::pair<int, int>> Pixels;
  ForEachPatch(Ink, [&](const TInkPatch& Patch) {
    Boxes.push_back({Patch.Top, Patch.Bottom, Patch.Left, Patch.Right, Pixels.size(), Patch.Pixels.size()});
    Pixels.insert(Pixels.end(), Patch.Pixels.begin(), Patch.Pixels.end());
  });
  // Letter-like patches, joined with their neighbours along a row.
  auto LetterLike = [](const TPatchBox& B) {
    return B.Height() >= 3 && B.Count >= 4 && B.Right - B.Left + 1 <= 6 * B.Height();
  };
  std::vector<size_t> Letters;
  for (size_t I = 0; I < Boxes.size(); ++I)
    if (LetterLike(Boxes[I]))
      Letters.push_back(I);
  std::sort(Letters.begin(), Letters.end(), [&](size_t A, size_t B) { return Boxes[A].Left < Boxes[B].Left; });
  std::vector<size_t> Parent(Boxes.size());
  std::iota(Parent.begin(), Parent.end(), size_t(0));
  for (size_t K = 0; K < Letters.size(); ++K) {
    const TPatchBox& A = Boxes[Letters[K]];
    // No neighbour starts further right than the widest gap A allows.
    const double Reach = A.Right + RowGap * RowHeightRatio * A.Height() + 1;
    for (size_t L = K + 1; L < Letters.size() && Boxes[Letters[L]].Left <= Reach; ++L)
      if (Neighbours(A, Boxes[Letters[L]]))
        Parent[RootOf(Parent, Letters[L])] = RootOf(Parent, Letters[K]);
  }
  std::vector<std::vector<size_t>> Rows(Boxes.size());
  for (const size_t I : Letters)
    Rows[RootOf(Parent, I)].push_back(I);
  std::erase_if(Rows, [&](const std::vector<size_t>& Row) { return !IsTextRow(Boxes, Row); });
  // The letters' height is that of the longer rows: a photo leaves short
  // rows of specks, a subtitle or a page long rows of letters. Rows of
  // patches far smaller are specks too; headings up to a few times larger
  // stay.
  size_t Longest = 0;
  for (const std::vector<size_t>& Row : Rows)
    Longest = std::max(Longest, Row.size());
  std::vector<int> Heights;
  for (const std::vector<size_t>& Row : Rows)
    if (2 * Row.size() >= Longest)
      for (const size_t I : Row)
        Heights.push_back(Boxes[I].Height());
  const int LetterHeight = Percentile(Heights, 0.5);
  std::erase_if(Rows, [&](const std::vector<size_t>& Row) {
    const int Height = RowHeight(Boxes, Row);
    return Height < SpeckRowShare * LetterHeight || Height > HeadingRowRatio * LetterHeight;
  });
  // The rows of text, and around each the box within which its marks lie.
  std::vector<TPatchBox> Kept;
  std::vector<uint8_t> Keep(Boxes.size(), 0);
  for (const std::vector<size_t>& Row : Rows) {
    TPatchBox Around = Boxes[Row.front()];
    for (const size_t I : Row) {
      Keep[I] = 1;
      Around.Top = std::min(Around.Top, Boxes[I].Top), Around.Bottom = std::max(Around.Bottom, Boxes[I].Bottom);
      Around.Left = std::min(Around.Left, Boxes[I].Left), Around.Right = std::max(Around.Right, Boxes[I].Right);
    }
    // A full stop or a closing quote sits up to a narrow gap past the row's
    // last letter; accents and descenders' dots reach a little above and
    // below.
    const int Across = Around.Height() / 2, Along = Around.Height() / 4;
    Around.Top -= Along, Around.Bottom += Along, Around.Left -= Across, Around.Right += Across;
    Kept.push_back(Around);
  }
  // Marks unlike their neighbours (dots, commas, accents) stay where they
  // lie within a row.
  for (size_t I = 0; I < Boxes.size(); ++I) {
    const TPatchBox& B = Boxes[I];
    if (Keep[I])
      continue;
    Keep[I] = std::any_of(Kept.begin(), Kept.end(), [&](const TPatchBox& Row) {
      return B.Top >= Row.Top && B.Bottom <= Row.Bottom && B.Left >= Row.Left && B.Right <= Row.Right;
    });
  }
  TTextRows Found{{Ink.Width, Ink.Height}, LetterHeight, Longest};
  for (size_t I = 0; I < Boxes.size(); ++I)
    if (Keep[I])
      for (size_t P = Boxes[I].First; P < Boxes[I].First + Boxes[I].Count; ++P)
        Found.Marks.At(Pixels[P].first, Pixels[P].second) = 1;
  return Found;
}

void KeepMarks(TPlane<uint8_t>& Map, const TPlane<uint8_t>& Marks) {
  const TPlane<uint8_t> Near = ExtremeWithin(Marks, MarkEdge, std::greater<>());
  for (size_t I = 0; I < Map.Values.size(); ++I)
    if (!Near.Values[I])
      Map.Values[I] = 255;
}

void KeepTextRows(TPlane<uint8_t>& Map) {
  TPlane<uint8_t> Ink(Map.Width, Map.Height);
  for (size_t I = 0; I < Map.Values.size(); ++I)
    Ink.Values[I] = Map.Values[I] < 128;
  KeepMarks(Map, FindTextRows(Ink).Marks);
}

} // namespace textenhancer
