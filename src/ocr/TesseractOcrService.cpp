/*
 * Recognises bitmaps with the Tesseract library on a single worker thread. Recognisers made per
 * installed language turn each bitmap into an operation and queue it. The worker takes operations
 * one at a time, loads the library on first use and initialises it for the operation's language
 * code. It then reads the bitmap as it is or through enhancement, and ends the operation with
 * lines of words. The queue, the running operation and the stopping flag are shared under FMutex.
 * The library instances are touched only by the worker, and by the destructor once the worker has
 * been joined.
 */
#include "ocr/TesseractOcrService.h"

#include "core/BackgroundThread.h"

#include "imaging/EnhancedRecognition.h"
#include "imaging/WordReadings.h"

#include "ocr/TesseractLanguages.h"
#include "ocr/tesseractocr.h"
#include "platform/OcrOperation.h"

#include <QImage>

#include <optional>
#include <pthread.h>
#include <utility>
#include <vector>

namespace {

// Words at or below it are noise, as in the text-line engine.
constexpr float MinimumConfidence = 10.0f;

} // namespace

// Language code, bitmap and enhancement are fixed when the operation is made, so a later
// SetEnhance on the recogniser does not change an operation already queued.
class TTesseractOcrService::TOperation : public TOcrOperationState {
public:
  TOperation(QString Code, std::shared_ptr<const TSoftwareBitmap> Bitmap, bool Enhance)
      : FCode(std::move(Code)), FBitmap(std::move(Bitmap)), FEnhance(Enhance) {}
  const QString FCode;
  const std::shared_ptr<const TSoftwareBitmap> FBitmap;
  const bool FEnhance;
};

class TTesseractOcrService::TRecognizer : public TOcrRecognizer {
public:
  TRecognizer(TTesseractOcrService& Service, QString Code) : FService(Service), FCode(std::move(Code)) {}
  std::shared_ptr<TOcrOperation> RecognizeAsync(std::shared_ptr<const TSoftwareBitmap> Bitmap) override {
    // A null bitmap is refused here, before anything is queued; Start may still throw when the
    // service is closing.
    if (!Bitmap)
      throw EOcrServiceError(OcrServiceCode::InvalidArgument, QStringLiteral("No bitmap to recognise"));
    auto Operation = std::make_shared<TOperation>(FCode, std::move(Bitmap), FEnhance);
    FService.Start(Operation);
    return Operation;
  }
  void SetEnhance(bool Enhance) override { FEnhance = Enhance; }

private:
  TTesseractOcrService& FService;
  const QString FCode;
  bool FEnhance = false;
};

TTesseractOcrService::TTesseractOcrService(const QString& DllPath, const QString& DataPath,
                                           const TEnhancementTime& Time)
    : FDllPath(DllPath), FDataPath(DataPath), FEnhancementTime(Time) {}

// Queued operations are cancelled, not dropped: the worker still takes each one, and Process ends
// it as Canceled before Run returns on the empty queue.
TTesseractOcrService::~TTesseractOcrService() {
  {
    std::lock_guard Lock(FMutex);
    FStopping = true;
    for (const std::shared_ptr<TOperation>& Waiting : FQueue)
      Waiting->Cancel();
    if (FRunning)
      FRunning->Cancel();
  }
  FWake.notify_all();
  if (FWorker.joinable())
    FWorker.join();
  // The API instance goes on this thread, after the worker has let go of it.
  FTesseract.reset();
}

// The installed languages are read again at every call, so the list follows the data folder as it
// is now.
std::vector<TOcrLanguage> TTesseractOcrService::AvailableRecognizerLanguages() {
  std::vector<TOcrLanguage> Result;
  for (const TTesseractLanguage& Installed : InstalledTesseractLanguages(FDataPath))
    Result.push_back(Installed.Language);
  return Result;
}

std::unique_ptr<TOcrRecognizer> TTesseractOcrService::TryCreateFromLanguage(const TOcrLanguage& Language) {
  // Matched by language tag alone; the first installed entry with that tag gives the code, and
  // none gives a null recogniser.
  for (const TTesseractLanguage& Installed : InstalledTesseractLanguages(FDataPath))
    if (Installed.Language.LanguageTag == Language.LanguageTag)
      return std::make_unique<TRecognizer>(*this, Installed.Code);
  return nullptr;
}

void TTesseractOcrService::Start(std::shared_ptr<TOperation> Operation) {
  {
    std::lock_guard Lock(FMutex);
    if (FStopping)
      throw EOcrServiceError(OcrServiceCode::IllegalMethodCall, QStringLiteral("The service is closing"));
    // Started before the operation is queued: a thread that cannot start
    // leaves nothing behind that would never end.
    if (!FWorker.joinable()) {
      FWorker = std::thread([this] {
        RunBelowTheGuiThread();
        Run();
      });
      // Named from here, so that it carries the name from the start.
      pthread_setname_np(FWorker.native_handle(), WorkerThreadName);
    }
    FQueue.push_back(std::move(Operation));
  }
  FWake.notify_one();
}

void TTesseractOcrService::Run() {
  for (;;) {
    std::shared_ptr<TOperation> Operation;
    {
      std::unique_lock Lock(FMutex);
      FWake.wait(Lock, [this] { return FStopping || !FQueue.empty(); });
      if (FQueue.empty())
        return; // stopping, nothing left
      Operation = std::move(FQueue.front());
      FQueue.pop_front();
      // The running operation is kept under the lock so that the destructor can cancel it; Process
      // runs outside the lock so Start is never blocked by a recognition.
      FRunning = Operation;
    }
    Process(*Operation);
    std::lock_guard Lock(FMutex);
    FRunning.reset();
  }
}

void TTesseractOcrService::Process(TOperation& Operation) {
  if (Operation.CancelRequested())
    return Operation.End(TOcrAsyncStatus::Canceled, {});
  // Error unless a recognition reports success; a load that failed, a language that did not
  // initialise or an exception all end here.
  TOcrAsyncStatus Status = TOcrAsyncStatus::Error;
  TOcrResult Result;
  try {
    // The libraries are loaded by the first recognition, on the worker: a
    // program that makes the service at start-up does not wait for them.
    if (!FTesseract && !FLoadFailed) {
      try {
        FTesseract = std::make_unique<TTesseractOCR5>(FDllPath);
      } catch (const std::exception&) {
        // The load is not retried.
        FLoadFailed = true; // every recognition ends with an error
      }
    }
    if (FTesseract && FLoadedCode != Operation.FCode) {
      // Cleared first: a failed Initialize leaves no language loaded, so every later operation for
      // this code tries to initialise again.
      FLoadedCode.clear();
      if (FTesseract->Initialize(FDataPath, Operation.FCode))
        FLoadedCode = Operation.FCode;
    }
    if (FTesseract && !FLoadedCode.isEmpty()) {
      const bool Recognized =
          Operation.FEnhance ? RecognizeEnhanced(Operation, Result) : RecognizeAsItIs(Operation, Result);
      if (Recognized)
        Status = TOcrAsyncStatus::Completed;
    }
  } catch (const std::exception&) {
    Status = TOcrAsyncStatus::Error; // ends like any failed recognition
  }
  // A read that stopped because cancellation was asked for reports Canceled, not Error.
  if (Status != TOcrAsyncStatus::Completed && Operation.CancelRequested())
    Status = TOcrAsyncStatus::Canceled;
  Operation.End(Status, std::move(Result));
}

bool TTesseractOcrService::RecognizeAsItIs(const TOperation& Operation, TOcrResult& Result) {
  TTesseractWords Words;
  if (!SetImage(Pixels(*Operation.FBitmap)) || !FTesseract->ExecuteWords(Words, &Operation.CancelFlag()))
    return false;
  Result = ResultFromWords(Words);
  return true;
}

bool TTesseractOcrService::RecognizeEnhanced(const TOperation& Operation, TOcrResult& Result) {
  // Each read checks cancellation first and passes the operation's flag, so a cancelled operation
  // stops between pictures and within one.
  auto Read = [&](const QImage& Picture, TTesseractWords& Words, TDeadline Deadline) {
    return !Operation.CancelRequested() && SetImage(Picture) &&
           FTesseract->ExecuteWords(Words, &Operation.CancelFlag(), Deadline);
  };
  const QImage Capture = Pixels(*Operation.FBitmap);
  TTesseractWords AsItIs, BestGuess;
  std::optional<std::vector<TRecognizedWord>> AsItIsWords, BestGuessWords;
  TBestGuessReader ReadBestGuess;
  // The best guess is read on the twin instance beside the capture; without a twin it is read
  // later like any other picture.
  if (TTesseractOCR5* Beside = BesideInstance())
    ReadBestGuess = [&, Beside](const TEnhancedPicture& Picture, const std::atomic<bool>& Stop) {
      if (Beside->SetImage(Picture.Image()) && Beside->ExecuteWords(BestGuess, &Stop))
        BestGuessWords = Beside->RecognizedWords();
      // The twin lets go of its picture after every read, whether it succeeded or not.
      Beside->Clear();
      return BestGuessWords.has_value();
    };
  const TSideBySide SideBySide = ReadSideBySide(
      Capture,
      [&] {
        if (Read(Capture, AsItIs, std::nullopt))
          AsItIsWords = FTesseract->RecognizedWords();
      },
      ReadBestGuess, FEnhancementTime);
  const std::vector<TEnhancedPicture>& Pictures = SideBySide.Pictures;
  std::vector<TTesseractWords> Found(Pictures.size());
  const std::optional<TChosenPicture> Chosen = ChooseRecognizedPicture(
      Pictures.size(),
      [&](size_t I, TDeadline Deadline) -> std::optional<std::vector<TRecognizedWord>> {
        std::optional<std::vector<TRecognizedWord>> Words;
        // The capture and the best guess were already read side by side; their words are handed
        // over once through std::exchange, and a second request for the same index finds none.
        if (Pictures[I].IsCapture()) {
          Found[I] = std::move(AsItIs);
          Words = std::exchange(AsItIsWords, std::nullopt);
        } else if (I == 0 && BestGuessWords) {
          Found[I] = std::move(BestGuess);
          Words = std::exchange(BestGuessWords, std::nullopt);
        } else if (Read(Pictures[I].Image(), Found[I], Deadline)) {
          Words = FTesseract->RecognizedWords();
        }
        if (Words)
          for (TRecognizedWord& Word : *Words)
            Word.Box = Pictures[I].ToCapture(Word.Box);
        return Words;
      },
      SideBySide.Budget);
  if (!Chosen)
    return false;
  const TEnhancedPicture& Best = Pictures[Chosen->Index];
  TTesseractWords& BestWords = Found[Chosen->Index];
  // The chosen words are those of BestWords that hold letters, in the same
  // order: the better readings go in where text and box agree, stray marks
  // and lines in which no word reads as text are left out (their words
  // emptied).
  size_t Next = 0, LineStart = 0;
  std::vector<TRecognizedWord> LineWords;
  auto EndLine = [&](size_t End) {
    if (!ReadsAsText(LineWords))
      for (size_t I = LineStart; I < End; ++I)
        BestWords.Words[I].Text.clear();
    LineWords.clear();
    LineStart = End;
  };
  for (size_t I = 0; I < BestWords.Words.size(); ++I) {
    TTesseractWord& Word = BestWords.Words[I];
    // A new line closes the previous one; the first word, with LineStart still at its index,
    // closes nothing.
    if (Word.StartsLine && I > LineStart)
      EndLine(I);
    // Once every chosen word has been matched, the remaining words still end their lines but get
    // no replacement.
    if (Next == Chosen->Words.size())
      continue;
    const TRecognizedWord& Same = Chosen->Words[Next];
    // A match needs the same text and the same capture box: at Scale 2 a word from 10 to 31 across
    // maps outwards to capture pixels 5 to 16. Words that do not match are skipped and keep their
    // text.
    if (Word.Text != Same.Text || Best.ToCapture({Word.Left, Word.Top, Word.Right, Word.Bottom}) != Same.Box)
      continue;
    LineWords.push_back(Same);
    if (!Chosen->Replacements[Next].isEmpty())
      Word.Text = Chosen->Replacements[Next];
    else if (IsStrayMark(Same))
      Word.Text.clear();
    ++Next;
  }
  // The last line has no following line start to close it.
  EndLine(BestWords.Words.size());
  Result = ResultFromWords(BestWords);
  // A whole factor: dividing the picture's boxes gives the bitmap's exactly.
  const float Scale = float(Best.Scale);
  for (TOcrLine& Line : Result.Lines)
    for (TOcrWord& Word : Line.Words) {
      TOcrRect& Box = Word.BoundingRect;
      // ResultFromWords gives boxes in picture pixels; at Scale 3, an x of 30 and a width of 45
      // become 10 and 15.
      Box = {Box.X / Scale, Box.Y / Scale, Box.Width / Scale, Box.Height / Scale};
    }
  return true;
}

bool TTesseractOcrService::SetImage(const QImage& Picture) { return FTesseract->SetImage(Picture); }

// The twin follows the loaded language. On the first call FBesideCode is empty and differs from
// the loaded code, so a twin is made; it may be null when the library cannot make one.
TTesseractOCR5* TTesseractOcrService::BesideInstance() {
  // Made again only for another language: a twin that cannot be made is
  // not tried again at every read.
  if (FBesideCode != FLoadedCode) {
    FBeside = FTesseract->Twin();
    FBesideCode = FLoadedCode;
  }
  return FBeside.get();
}

QImage TTesseractOcrService::Pixels(const TSoftwareBitmap& Bitmap) {
  // Blue, green, red and a fourth byte are the bytes of a 32-bit QImage on
  // this machine.
  return QImage(Bitmap.Buffer(), Bitmap.Width(), Bitmap.Height(), Bitmap.BytesPerLine(), QImage::Format_RGB32);
}

TOcrResult TTesseractOcrService::ResultFromWords(const TTesseractWords& Words) {
  TOcrResult Result;
  bool NewLine = true;
  for (const TTesseractWord& Word : Words.Words) {
    // A line start carried by a dropped word stays pending until the next kept word, which then
    // opens the line.
    NewLine = NewLine || Word.StartsLine;
    // Words at or below the threshold, and blank words, are dropped; their lines open only when a
    // kept word follows.
    if (Word.Confidence <= MinimumConfidence || Word.Text.trimmed().isEmpty())
      continue;
    if (NewLine || Result.Lines.empty())
      Result.Lines.emplace_back();
    NewLine = false;
    TOcrLine& Line = Result.Lines.back();
    const TOcrRect Box{float(Word.Left), float(Word.Top), float(Word.Right - Word.Left), float(Word.Bottom - Word.Top)};
    Line.Words.push_back({Word.Text.trimmed(), Box});
  }
  QStringList Texts;
  for (TOcrLine& Line : Result.Lines) {
    QStringList LineWords;
    for (const TOcrWord& Word : Line.Words)
      LineWords << Word.Text;
    Line.Text = LineWords.join(QLatin1Char(' '));
    Texts << Line.Text;
  }
  Result.Text = Texts.join(QLatin1Char('\n'));
  // With no lines the angle stays 0, the value the result carries when the service reports none.
  if (!Result.Lines.empty())
    Result.TextAngle = Words.TextAngle;
  return Result;
}
