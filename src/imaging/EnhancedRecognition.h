#pragma once

#include "core/GlobalTypes.h"
#include "imaging/EnhancementTime.h"
#include "imaging/TextEnhancer.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// A word the recogniser found, as far as choosing between pictures needs it.
struct TRecognizedWord {
  int Letters = 0;           // letters and digits in the word
  float Confidence = 0.f;    // 0 .. 100
  bool InDictionary = false; // a word of the recogniser's language, as far as it knows one
  QString Text;              // as the recogniser gave it
  TRect Box;                 // in the recognised picture's pixels
};

// What a recogniser made of one picture.
struct TRecognition {
  TIteratorResultList Records;        // boxes in the recognised picture's pixels
  std::vector<TRecognizedWord> Words; // every word, however unsure
};

// Recognition of one picture by some engine (Tesseract, the OS engine, ...),
// ended by Deadline: none when the deadline came first.
using TRecognizer = std::function<std::optional<TRecognition>(const QImage&, TDeadline Deadline)>;

// How much readable text a recognition holds: letters weighted by the
// recogniser's confidence, words it barely believes counting against it.
double RecognitionScore(const TRecognition& Recognition);

// Recognition of picture Index of a list within Deadline, for choosing
// between them: the words of that picture with their boxes in the capture's
// pixels (the caller keeps the rest of what it found under Index), or none
// when the recognition was given up (cancelled, failed, or out of time).
using TPictureRecognizer = std::function<std::optional<std::vector<TRecognizedWord>>(size_t Index, TDeadline Deadline)>;

// What choosing between the pictures of a capture may spend.
struct TChoiceBudget {
  // The pictures read already (the capture, read beside the analysis, and
  // perhaps the best guess): weighed first, so that whatever the deadline
  // there is a reading.
  std::vector<size_t> ReadAlready;
  // When reading the other pictures must end. A recognition still running
  // then is given up, and the best reading so far is kept.
  TDeadline Deadline;
};

// The picture chosen among several, and the better readings the others gave
// of its words.
struct TChosenPicture {
  size_t Index = 0;
  std::vector<TRecognizedWord> Words; // the chosen picture's, boxes in the capture's pixels
  std::vector<QString> Replacements;  // one per word: the text to put in its place, empty where it stays
};

// Recognises pictures 0 .. Count-1 (Budget.ReadAlready first, the rest in
// their order) and chooses the one whose words the recogniser is surest
// of, taking a better reading of any of its words from the others (see
// BetterWordReadings). Past the first two (the capture itself and the best
// guess) the rest are skipped once a picture reads confidently and every
// word of it is a word of the language. Once Budget.Deadline has passed,
// or a recognition came back empty-handed after it, the choice ends with
// the best picture read so far. None when Count is 0 or Recognize gave up
// before the deadline, which stops the choice at once.
std::optional<TChosenPicture> ChooseRecognizedPicture(size_t Count, const TPictureRecognizer& Recognize,
                                                      const TChoiceBudget& Budget = {});

// The first readings of an enhanced recognition, side by side.
struct TSideBySide {
  std::vector<TEnhancedPicture> Pictures; // EnhanceForRecognition(Capture)
  // ReadAlready: the capture, and the best guess when it was read in time;
  // Deadline: when reading the other pictures must end.
  TChoiceBudget Budget;
};

// Reads the best guess among the pictures of a capture; false when it was
// not read: it failed, or Stop (polled while it runs) turned true.
using TBestGuessReader = std::function<bool(const TEnhancedPicture& BestGuess, const std::atomic<bool>& Stop)>;

// Reads the capture with ReadCapture on the calling thread while another
// works out EnhanceForRecognition(Capture) and then, unless the capture is
// plain, reads the best guess with ReadBestGuess (none: it is not read
// there). The two readings cost about what the slower of them costs where a
// second core is free; Stop turns true, and the best guess is given up, once
// the time Time allows from the start has passed. An exception from either
// side comes out here, once both have ended.
TSideBySide ReadSideBySide(const QImage& Capture, const std::function<void()>& ReadCapture,
                           const TBestGuessReader& ReadBestGuess, const TEnhancementTime& Time);

// Recognition of one picture that gives up, with none, once Stop turns true.
using TStoppableRecognizer = std::function<std::optional<TRecognition>(const QImage&, const std::atomic<bool>& Stop)>;

// Recognises the pictures of EnhanceForRecognition(Capture) and keeps the
// records of the one ChooseRecognizedPicture chooses, with the better
// readings of its words put in. The capture is read first, with no
// deadline, beside the best guess when RecognizeBeside (a recogniser of its
// own, for another thread) is given; the other pictures within the time
// Time allows. The records come back with boxes in
// Capture's pixels and font sizes from those boxes. A plain capture is recognised
// once, untouched, so its records are exactly those of Recognize(Capture).
TIteratorResultList RecognizeEnhanced(const QImage& Capture, const TRecognizer& Recognize,
                                      const TEnhancementTime& Time = TEnhancementTime(),
                                      const TStoppableRecognizer& RecognizeBeside = {});
