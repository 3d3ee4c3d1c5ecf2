#pragma once

#include "core/GlobalTypes.h"
#include "ocr/OCREngine.h"
#include "pipeline/PartialRead.h"
#include "text/TranslationMemo.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The steps of a translation that run off the GUI thread: recognition with a
// synchronous engine, grouping, and translation. They touch no window and no
// settings store: what they need of the settings is read on the GUI thread
// when the job starts (TJobSettings), so a store that the GUI thread writes
// meanwhile is never read from two threads.

struct TJobSettings {
  TOCREngineKind Engine = TOCREngineKind::Tesseract;
  // One record per text line; otherwise lines are folded into segments.
  bool TextLine = false;
  // Show the recognised text without asking the translation server.
  bool OCROnly = false;
  // Every shown text is the recognised one, U+0002 and its translation.
  bool OCRResult = false;
  // Whether the engine enhances hard screen text first.
  bool Enhance = true;
  QString Server;
  QString SourceLanguage = QStringLiteral("en");
  QString TargetLanguage = QStringLiteral("ko");
  // How long the translation of one result may take in all.
  std::chrono::milliseconds Deadline = std::chrono::minutes(3);
  // How many of a result's texts are at the server at once
  // ([Translation] ParallelRequests); taken as the nearer end of
  // 1..MaxParallelRequests.
  int ParallelRequests = 4;
  // Translations received before; texts found there are not sent. Null:
  // every text is sent. Shared, as the job's thread uses it too.
  std::shared_ptr<TTranslationMemo> Memo;
  // Every text goes to the server, and its answer into the memo: what the
  // user asked for by hand may be a retry of a translation they doubt.
  bool AskAgain = false;
};

inline constexpr int MaxParallelRequests = 16;

// What recognition and grouping found.
struct TRecognized {
  enum class TKind {
    Records,      // texts to translate
    NothingFound, // the shown result goes out of view
    Unchanged,    // the shown result stays as it is
  };
  TKind Kind = TKind::Unchanged;
  TIteratorResultList Records;
};

// What a job ends with, as the GUI thread shows it.
struct TJobOutcome {
  enum class TKind {
    Shown,        // Records replace the shown result (Error set: only part of it was translated in time)
    NothingFound, // the shown result goes out of view
    Unchanged,    // nothing to show and nothing to say
    Failed,       // Error is shown; the shown result stays
    Cancelled,    // nobody wants the result any more: nothing is shown
  };
  TKind Kind = TKind::Unchanged;
  TIteratorResultList Records;
  QString Error;
  // Where the records lie on the screen when not over the job's area (the
  // paragraph of a mouse translation).
  std::optional<TRect> Area;
};

// No real screen holds this many texts; more come from a faulty or hostile
// OCR reply, whose translation would keep the server busy for hours.
inline constexpr std::size_t MaxTranslatedSegments = 2000;

// Lines as an engine found them, folded into segments unless the settings
// ask for lines. Where the Tesseract engine found no line in segment mode,
// the shown result stays in place; the other engines hide it.
TRecognized GroupLines(TIteratorResultList Lines, const TJobSettings& Settings);

// A read of only the strips of a capture that changed (PartialRead.h): the
// last read's lines and the strips to read again.
struct TPartialRead {
  TIteratorResultList Lines;
  std::vector<TBand> Strips;
};

// Recognises Bitmap with Engine (null: an engine this build lacks, which
// finds nothing; for Tesseract that is an error), only Partial's strips
// when given, and groups the lines. LinesRead, when given, receives the
// lines before grouping once they were read. Library failures are
// exceptions.
TRecognized RecognizeWith(TOCREngine* Engine, const QImage& Bitmap, const TJobSettings& Settings,
                          const TPartialRead* Partial = nullptr,
                          std::optional<TIteratorResultList>* LinesRead = nullptr);

// Translates every record through the server of Settings: texts found in
// Settings.Memo come from there, the others go to the server, at most
// Settings.ParallelRequests at once and each distinct text once; answers go
// into the memo. The records come back in their own order.
// - A failure or refusal of one text ends the others at once (those in
//   flight are given up): Failed with its message, or its exception
//   (EServerError) is thrown, with nothing to show.
// - When Cancelled turns true, everything ends within a wait slice:
//   Cancelled.
// - Past the deadline every record answered by then is Shown, not only the
//   leading ones: each record stands over its own place on the screen, so a
//   text stuck at a slow server leaves one box untranslated instead of
//   hiding the answers that came after it. The message says how many; with
//   none answered it is a failure.
// More than MaxTranslatedSegments records fail before anything is sent.
TJobOutcome TranslateRecords(const TIteratorResultList& Records, const TJobSettings& Settings,
                             const std::atomic<bool>& Cancelled);

// The rest of a job once its lines are known: the records translated, or
// with Pointer only the paragraph under it (none there: Unchanged). Library
// and server failures become Failed with their message; cancellation wins
// over everything.
TJobOutcome FinishRecognized(TRecognized Found, const TJobSettings& Settings, std::optional<QPoint> Pointer,
                             const std::atomic<bool>& Cancelled);

// The whole job after the copy: recognition with Engine (RecognizeWith),
// then FinishRecognized. Never throws.
TJobOutcome RunJob(TOCREngine* Engine, const QImage& Bitmap, const TJobSettings& Settings,
                   std::optional<QPoint> Pointer, const std::atomic<bool>& Cancelled,
                   const TPartialRead* Partial = nullptr, std::optional<TIteratorResultList>* LinesRead = nullptr);

// The first record of List whose rectangle holds Point (left and top edges
// inside, right and bottom edges outside); null when none does.
const TIteratorResult* RecordAt(const TIteratorResultList& List, QPoint Point);

// The record under Point as the one record of its own overlay: the overlay
// lies over the record's rectangle (Area), the text 2 pixels in from its left
// and top edges. None when Point is over no record.
struct TParagraph {
  TRect Area;
  TIteratorResult Record;
};
std::optional<TParagraph> ParagraphAt(const TIteratorResultList& List, QPoint Point);
