#pragma once

#include <chrono>
#include <optional>

using TRecognitionClock = std::chrono::steady_clock;

// When a recognition must have ended; none for no limit.
using TDeadline = std::optional<TRecognitionClock::time_point>;

// How long enhanced recognition may take, against what reading the capture
// as it is takes: the enhancement is worth a wait, not a long one.
struct TEnhancementTime {
  // Times the capture's reading. Below the 1.5 times aimed at: a
  // recognition cut off at the deadline still ends its layout analysis,
  // which cannot be stopped, and the readings are weighed after it.
  double Share = 1.35;
  // ... but never less than this beyond it: a wait nobody notices, without
  // which a capture read in a few milliseconds could have no enhancement.
  TRecognitionClock::duration Floor = std::chrono::milliseconds(100);
  bool Limited = true; // false: every picture is read, however long it takes
};
