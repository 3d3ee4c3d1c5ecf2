#pragma once

#include "core/GlobalTypes.h"

#include <QImage>

#include <optional>

// The preprocessing picker shows a sample of the screen: the selected area
// when it is a line or a few lines tall, else the longest text the engine
// found in a copy of the work area.

// A selected area at least this tall is no sample; a recognised line is.
inline constexpr int MaxSampleAreaHeight = 1000;

// The longest record starting 150 pixels down or more (menus and title bars
// lie above), cut out of Capture with a margin of 5 pixels kept inside it;
// a 5-pixel corner when every record lies higher. None when Records is
// empty: the engine found no text.
std::optional<QImage> SampleOf(const QImage& Capture, const TIteratorResultList& Records);
