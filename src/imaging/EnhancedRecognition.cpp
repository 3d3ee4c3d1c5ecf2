#include "imaging/EnhancedRecognition.h"

#include "imaging/WordReadings.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

namespace {

// A picture whose words average this confidence (letter-weighted) reads as
// well as Tesseract ever reads screen text; trying the others costs time and
// gains nothing.
constexpr double ConfidentReading = 88.0;
// The first two pictures (the capture itself and the best guess) are read
// while time allows: a confident reading can still have lost a line the
// other has.
constexpr size_t MinPicturesRead = 2;
// A word the recogniser finds in its language's dictionary counts as this
// much more confidence (per letter, on the 0 .. 1 scale of the score): at
// small sizes it can be surer of a misread word on one picture ("Frogress")
// than of the right one on another.
constexpr double DictionaryWordBonus = 0.6;
// A stray mark (see IsStrayMark) costs this much per letter: a picture that
// turns a photo into marks Tesseract half believes is no better for them.
constexpr double StrayMarkCost = 0.5;

double MeanConfidence(const std::vector<TRecognizedWord>& Words) {
  double Sum = 0, Letters = 0;
  for (const TRecognizedWord& Word : Words) {
    Sum += double(Word.Confidence) * Word.Letters;
    Letters += Word.Letters;
  }
  return Letters > 0 ? Sum / Letters : 0.0;
}

} // namespace

double RecognitionScore(const TRecognition& Recognition) {
  double Score = 0;
  for (const TRecognizedWord& Word : Recognition.Words)
    Score += IsStrayMark(Word) ? -StrayMarkCost * Word.Letters
                               : Word.Letters * ((double(Word.Confidence) - 30.0) / 70.0 +
                                                 (Word.InDictionary ? DictionaryWordBonus : 0.0));
  return Score;
}

namespace {

TDeadline EnhancedDeadline(TRecognitionClock::time_point Start, TRecognitionClock::time_point CaptureRead,
                           const TEnhancementTime& Time) {
  if (!Time.Limited)
    return std::nullopt;
  const TRecognitionClock::duration Reading = CaptureRead - Start;
  return Start +
         std::max(std::chrono::duration_cast<TRecognitionClock::duration>(Reading * Time.Share), Reading + Time.Floor);
}

} // namespace

std::optional<TChosenPicture> ChooseRecognizedPicture(size_t Count, const TPictureRecognizer& Recognize,
                                                      const TChoiceBudget& Budget) {
  std::vector<size_t> Order;
  for (const size_t I : Budget.ReadAlready)
    if (I < Count && std::find(Order.begin(), Order.end(), I) == Order.end())
      Order.push_back(I);
  const size_t Free = Order.size();
  for (size_t I = 0; I < Count; ++I)
    if (std::find(Order.begin(), Order.end(), I) == Order.end())
      Order.push_back(I);
  auto OutOfTime = [&] { return Budget.Deadline && TRecognitionClock::now() >= *Budget.Deadline; };

  std::vector<std::pair<size_t, std::vector<TRecognizedWord>>> Read; // picture index, its words
  std::optional<TChosenPicture> Chosen;
  double BestScore = -INFINITY;
  for (size_t K = 0; K < Order.size(); ++K) {
    const size_t I = Order[K];
    const bool ReadAlready = K < Free;
    if (!ReadAlready && Chosen && OutOfTime())
      break;
    std::optional<std::vector<TRecognizedWord>> Words = Recognize(I, ReadAlready ? TDeadline() : Budget.Deadline);
    if (!Words) {
      if (!ReadAlready && Chosen && OutOfTime())
        break;
      return std::nullopt;
    }
    Read.emplace_back(I, std::move(*Words));
    const std::vector<TRecognizedWord>& Latest = Read.back().second;
    const double Score = RecognitionScore({{}, Latest});
    if (!Chosen || Score > BestScore) {
      Chosen = TChosenPicture{I, Latest, {}};
      BestScore = Score;
    }
    std::vector<const std::vector<TRecognizedWord>*> Others;
    for (const auto& [Index, Found] : Read)
      if (Index != Chosen->Index)
        Others.push_back(&Found);
    Chosen->Replacements = BetterWordReadings(Chosen->Words, Others);

    bool Doubtful = false;
    for (size_t W = 0; W < Chosen->Words.size(); ++W)
      Doubtful = Doubtful || (Chosen->Replacements[W].isEmpty() && IsDoubtfulWord(Chosen->Words[W], Others));
    if (Read.size() >= MinPicturesRead && !Doubtful && MeanConfidence(Chosen->Words) >= ConfidentReading)
      break;
  }
  return Chosen;
}

TSideBySide ReadSideBySide(const QImage& Capture, const std::function<void()>& ReadCapture,
                           const TBestGuessReader& ReadBestGuess, const TEnhancementTime& Time) {
  const TRecognitionClock::time_point Start = TRecognitionClock::now();
  std::atomic<bool> Stop{false};
  std::future<std::pair<std::vector<TEnhancedPicture>, bool>> Beside =
      std::async(std::launch::async, [Capture, &ReadBestGuess, &Stop] {
        std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Capture);
        const bool Read = ReadBestGuess && Pictures.size() > 1 && !Pictures.front().IsCapture() &&
                          ReadBestGuess(Pictures.front(), Stop);
        return std::pair(std::move(Pictures), Read);
      });
  try {
    ReadCapture();
  } catch (...) {
    Stop = true;
    Beside.wait(); // the other side reads Capture, which the caller may free
    throw;
  }
  TSideBySide Result;
  Result.Budget.Deadline = EnhancedDeadline(Start, TRecognitionClock::now(), Time);
  if (Result.Budget.Deadline && Beside.wait_until(*Result.Budget.Deadline) == std::future_status::timeout)
    Stop = true;
  auto [Pictures, BestGuessRead] = Beside.get();
  for (size_t I = 0; I < Pictures.size(); ++I)
    if (Pictures[I].IsCapture())
      Result.Budget.ReadAlready.push_back(I);
  if (BestGuessRead)
    Result.Budget.ReadAlready.push_back(0);
  Result.Pictures = std::move(Pictures);
  return Result;
}

TIteratorResultList RecognizeEnhanced(const QImage& Capture, const TRecognizer& Recognize, const TEnhancementTime& Time,
                                      const TStoppableRecognizer& RecognizeBeside) {
  if (Capture.isNull())
    return {};
  std::optional<TRecognition> AsItIs, BestGuess;
  TBestGuessReader ReadBestGuess;
  if (RecognizeBeside)
    ReadBestGuess = [&](const TEnhancedPicture& Picture, const std::atomic<bool>& Stop) {
      BestGuess = RecognizeBeside(Picture.Image(), Stop);
      return BestGuess.has_value();
    };
  const TSideBySide Read = ReadSideBySide(
      Capture, [&] { AsItIs = Recognize(Capture, std::nullopt); }, ReadBestGuess, Time);
  const std::vector<TEnhancedPicture>& Pictures = Read.Pictures;
  if (Pictures.size() == 1 && Pictures.front().IsCapture())
    return AsItIs ? std::move(AsItIs->Records) : TIteratorResultList();

  std::vector<TIteratorResultList> Found(Pictures.size());
  const std::optional<TChosenPicture> Chosen = ChooseRecognizedPicture(
      Pictures.size(),
      [&](size_t I, TDeadline Deadline) -> std::optional<std::vector<TRecognizedWord>> {
        std::optional<TRecognition> Recognition;
        if (Pictures[I].IsCapture() && AsItIs)
          Recognition = std::exchange(AsItIs, std::nullopt);
        else if (I == 0 && BestGuess)
          Recognition = std::exchange(BestGuess, std::nullopt);
        else
          Recognition = Recognize(Pictures[I].Image(), Deadline);
        if (!Recognition)
          return std::nullopt;
        Found[I] = std::move(Recognition->Records);
        for (TRecognizedWord& Word : Recognition->Words)
          Word.Box = Pictures[I].ToCapture(Word.Box);
        return std::move(Recognition->Words);
      },
      Read.Budget);
  if (!Chosen)
    return {};

  TIteratorResultList Records = std::move(Found[Chosen->Index]);
  for (TIteratorResult& Record : Records) {
    const TRect Box = Pictures[Chosen->Index].ToCapture({Record.Left, Record.Top, Record.Right, Record.Bottom});
    Record.Left = Box.Left;
    Record.Top = Box.Top;
    Record.Right = Box.Right;
    Record.Bottom = Box.Bottom;
    // Engines that estimate a font size do it from the box, which has changed.
    if (Record.FFontSize != 0)
      Record.FFontSize = FontSizeForHeight(double(Box.Bottom) - Box.Top);
  }
  PutInWordReadings(Records, Chosen->Words, Chosen->Replacements);
  DropStrayLines(Records, Chosen->Words);
  return Records;
}
