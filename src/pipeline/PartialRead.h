#pragma once

#include "core/GlobalTypes.h"

#include <QImage>

#include <optional>
#include <vector>

class TOCREngine;

// Automatic translation reads again only the part of the area that changed:
// the rows whose pixels changed, grown to the whole lines they meet. The
// lines elsewhere are kept from the last read, so with the translations
// remembered (TTranslationMemo) one edited line costs one line's reading and
// one request, and gives what a read of the whole area would give.

// Rows [Top, Bottom) of a capture.
struct TBand {
  int Top = 0;
  int Bottom = 0;
  friend bool operator==(const TBand&, const TBand&) = default;
};

// The rows where some pixel's grey level moved by more than the change
// test's 25, as bands; bands closer than a few rows are joined. Empty when
// the sizes differ (nothing can be compared) or nothing changed.
std::vector<TBand> ChangedBands(const QImage& Before, const QImage& After);

// The strips of a capture of Height rows to read again so that every line
// a change meets is read whole, with a margin of blank rows: each changed
// band grown to every line of Lines (the last read, in reading order) it
// touches, and by the margin, until no line is cut. None when a whole read
// is the better choice: the strips would cover more than half the area, or
// Lines are not in top-to-bottom order (columns, whose reading order a
// partial read cannot reproduce).
std::optional<std::vector<TBand>> StripsToReread(const TIteratorResultList& Lines, const std::vector<TBand>& Changed,
                                                 int Height);

// The lines of Capture: those of Lines outside Strips as they were, and
// what Engine reads in the strips, in top-to-bottom order. The strips are
// read in one picture, stacked a few rows apart. Engine failures are
// exceptions, as for a whole read.
TIteratorResultList RereadStrips(TOCREngine& Engine, const QImage& Capture, const TIteratorResultList& Lines,
                                 const std::vector<TBand>& Strips);
