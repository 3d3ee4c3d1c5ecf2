#include "pipeline/PickerSample.h"

#include <QRect>

#include <algorithm>

namespace {
// Lines this close to the top of the work area are menus and title bars,
// not the text to read.
constexpr int MinSampleLineTop = 150;
constexpr int SampleMargin = 5;
} // namespace

std::optional<QImage> SampleOf(const QImage& Capture, const TIteratorResultList& Records) {
  if (Records.empty())
    return std::nullopt;
  // The first of equally long ones; all edges 0 when none starts low enough.
  TIteratorResult Longest;
  for (const TIteratorResult& Record : Records)
    if (Record.Top >= MinSampleLineTop && Record.Text.size() > Longest.Text.size())
      Longest = Record;
  const int Left = std::max(0, Longest.Left - SampleMargin);
  const int Top = std::max(0, Longest.Top - SampleMargin);
  const int Right = std::min(Capture.width(), Longest.Right + SampleMargin);
  const int Bottom = std::min(Capture.height(), Longest.Bottom + SampleMargin);
  return Capture.copy(QRect(Left, Top, Right - Left, Bottom - Top));
}
