#include "pipeline/TranslationJob.h"

#include "text/OCRLayout.h"
#include "text/RESTApi.h"

#include "core/LongWait.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

TRecognized GroupLines(TIteratorResultList Lines, const TJobSettings& Settings) {
  using TKind = TRecognized::TKind;
  if (Settings.Engine == TOCREngineKind::Tesseract) {
    if (Settings.TextLine)
      return Lines.empty() ? TRecognized{TKind::NothingFound, {}} : TRecognized{TKind::Records, std::move(Lines)};
    // In segment mode a page without text leaves the shown result in place.
    if (Lines.empty())
      return {TKind::Unchanged, {}};
  } else if (Lines.empty()) {
    return {TKind::NothingFound, {}};
  }
  TIteratorResultList Result = Settings.TextLine ? std::move(Lines) : GroupingToSegment(Lines);
  if (Result.empty())
    return {TKind::NothingFound, {}};
  return {TKind::Records, std::move(Result)};
}

TRecognized RecognizeWith(TOCREngine* Engine, const QImage& Bitmap, const TJobSettings& Settings,
                          const TPartialRead* Partial, std::optional<TIteratorResultList>* LinesRead) {
  if (!Engine) {
    if (Settings.Engine == TOCREngineKind::Tesseract)
      throw std::runtime_error("Tesseract library is not loaded");
    return {}; // an engine this build does not have finds nothing
  }
  Engine->SetEnhance(Settings.Enhance);
  TIteratorResultList Lines =
      Partial ? RereadStrips(*Engine, Bitmap, Partial->Lines, Partial->Strips) : Engine->RecognizeLines(Bitmap);
  // Tesseract ends every line with a line break and the last line of each
  // paragraph it sees with an extra one; where its paragraphs end depends on
  // how much of the page it was shown, and lines are regrouped here anyway.
  for (TIteratorResult& Line : Lines)
    while (Line.Text.endsWith(QStringLiteral("\n\n")))
      Line.Text.chop(1);
  if (LinesRead)
    *LinesRead = Lines;
  return GroupLines(std::move(Lines), Settings);
}

namespace {

using TClock = std::chrono::steady_clock;

// The distinct texts of one result on their way through the server, shared
// by the threads that send them. Each thread takes the next text not yet
// taken, so at most one request per thread is in flight.
struct TParallelRun {
  TParallelRun(const std::vector<QString>& ATexts, const TJobSettings& ASettings, TClock::time_point ADeadline,
               const std::atomic<bool>& ACancelled)
      : Texts(ATexts), Settings(ASettings), Deadline(ADeadline), Cancelled(ACancelled), Answers(ATexts.size()) {}

  const std::vector<QString>& Texts;
  const TJobSettings& Settings;
  const TClock::time_point Deadline;
  const std::atomic<bool>& Cancelled;

  std::mutex Mutex;
  std::size_t Next = 0;
  std::vector<std::optional<QString>> Answers;
  // How the run ended early, if it did; the first failure tells the user.
  QString Failure;
  std::exception_ptr Thrown;
  bool TimedOut = false;
  bool Abandoned = false; // an exchange was given up: job cancelled, or the program ends
  // Turned on by the first failure: the exchanges still in flight end
  // within a wait slice instead of running on to their own time-out.
  std::atomic<bool> Stop = false;

  void Fail(QString Message, std::exception_ptr Exception) {
    std::lock_guard Lock(Mutex);
    if (Failure.isEmpty() && !Thrown) {
      Failure = std::move(Message);
      Thrown = std::move(Exception);
    }
    Stop = true;
  }

  void SendTexts() {
    using std::chrono::milliseconds;
    // Long waits of this thread give up when the job is cancelled, as those
    // of the job's own thread do.
    const TWaitCancellation Scope(Cancelled);
    for (;;) {
      std::size_t Index = 0;
      {
        std::lock_guard Lock(Mutex);
        if (Stop || TimedOut || Cancelled || Next == Texts.size())
          return;
        Index = Next++;
      }
      // Rounded up, so a request cut off by it ends no earlier than the
      // deadline and is recognised below as the deadline's doing.
      const auto Left = std::chrono::ceil<milliseconds>(Deadline - TClock::now());
      if (Left.count() <= 0) {
        std::lock_guard Lock(Mutex);
        TimedOut = true;
        return;
      }
      THttpTimeouts Timeouts = TranslateTimeouts;
      Timeouts.TotalMs = static_cast<int>(std::min<milliseconds::rep>(Timeouts.TotalMs, Left.count()));
      Timeouts.Cancel = &Stop;
      QString ErrorMessage;
      QString Translation;
      try {
        Translation = TranslateLocal(Settings.Server, Texts[Index], Settings.SourceLanguage, Settings.TargetLanguage,
                                     QStringLiteral("N"), ErrorMessage, Timeouts);
      } catch (const EHttpCancelled&) {
        // Given up for another text's failure, which tells the user why;
        // otherwise for the job or the program, and so for every text.
        std::lock_guard Lock(Mutex);
        if (!Stop) {
          Abandoned = true;
          Stop = true;
        }
        return;
      } catch (const std::exception&) {
        Fail({}, std::current_exception());
        return;
      }
      if (!ErrorMessage.isEmpty()) {
        if (TClock::now() >= Deadline) {
          std::lock_guard Lock(Mutex);
          TimedOut = true;
        } else {
          Fail(std::move(ErrorMessage), nullptr);
        }
        return;
      }
      if (Settings.Memo)
        Settings.Memo->Insert(Settings.Server, Settings.SourceLanguage, Settings.TargetLanguage, Texts[Index],
                              Translation);
      std::lock_guard Lock(Mutex);
      Answers[Index] = std::move(Translation);
    }
  }
};

} // namespace

TJobOutcome TranslateRecords(const TIteratorResultList& Records, const TJobSettings& Settings,
                             const std::atomic<bool>& Cancelled) {
  using TKind = TJobOutcome::TKind;
  if (Cancelled)
    return {TKind::Cancelled, {}, {}, {}};
  if (Settings.OCROnly)
    return {TKind::Shown, Records, {}, {}};
  if (Records.size() > MaxTranslatedSegments)
    return {TKind::Failed,
            {},
            QStringLiteral("인식된 문장이 %1개로 너무 많아 번역하지 않았습니다. 한 번에 %2개까지 번역합니다.")
                .arg(Records.size())
                .arg(MaxTranslatedSegments),
            {}};
  const TClock::time_point Deadline = TClock::now() + Settings.Deadline;

  // Each record's translation: from the memo, or the answer to its text,
  // which is sent once however many records hold it.
  std::vector<std::optional<QString>> Known(Records.size());
  std::vector<std::size_t> TextOf(Records.size());
  std::vector<QString> Texts;
  QHash<QString, std::size_t> TextIndex;
  for (std::size_t I = 0; I < Records.size(); ++I) {
    const QString& Text = Records[I].Text;
    if (Settings.Memo && !Settings.AskAgain)
      Known[I] = Settings.Memo->Find(Settings.Server, Settings.SourceLanguage, Settings.TargetLanguage, Text);
    if (Known[I])
      continue;
    auto Found = TextIndex.constFind(Text);
    if (Found == TextIndex.cend()) {
      Found = TextIndex.insert(Text, Texts.size());
      Texts.push_back(Text);
    }
    TextOf[I] = *Found;
  }

  TParallelRun Run(Texts, Settings, Deadline, Cancelled);
  {
    const std::size_t Threads =
        std::min(Texts.size(), static_cast<std::size_t>(std::clamp(Settings.ParallelRequests, 1, MaxParallelRequests)));
    std::vector<std::jthread> Senders;
    Senders.reserve(Threads);
    try {
      for (std::size_t I = 0; I < Threads; ++I)
        Senders.emplace_back([&Run] { Run.SendTexts(); });
    } catch (...) {
      // No thread to be had: those started give up at once, and the job
      // fails with the reason.
      Run.Stop = true;
      throw;
    }
  } // every sender has ended here

  if (Cancelled)
    return {TKind::Cancelled, {}, {}, {}};
  if (Run.Thrown)
    std::rethrow_exception(Run.Thrown);
  if (!Run.Failure.isEmpty())
    return {TKind::Failed, {}, Run.Failure, {}};
  if (Run.Abandoned)
    return {TKind::Cancelled, {}, {}, {}};

  TJobOutcome Outcome;
  Outcome.Records.reserve(Records.size());
  for (std::size_t I = 0; I < Records.size(); ++I) {
    const std::optional<QString>& Translation = Known[I] ? Known[I] : Run.Answers[TextOf[I]];
    if (!Translation)
      continue; // not answered before the deadline
    TIteratorResult Copy = Records[I];
    Copy.Text = Settings.OCRResult ? Records[I].Text + QChar(0x0002) + *Translation : *Translation;
    Outcome.Records.push_back(std::move(Copy));
  }
  if (Outcome.Records.size() < Records.size()) {
    // With nothing done, the result shown before stays rather than being
    // replaced by an empty one.
    Outcome.Kind = Outcome.Records.empty() ? TKind::Failed : TKind::Shown;
    Outcome.Error = QStringLiteral("번역 시간이 초과되어 %1개 중 %2개만 번역했습니다.")
                        .arg(Records.size())
                        .arg(Outcome.Records.size());
    return Outcome;
  }
  Outcome.Kind = TKind::Shown;
  return Outcome;
}

const TIteratorResult* RecordAt(const TIteratorResultList& List, QPoint Point) {
  for (const TIteratorResult& Record : List)
    if (Point.x() >= Record.Left && Point.x() < Record.Right && Point.y() >= Record.Top && Point.y() < Record.Bottom)
      return &Record;
  return nullptr;
}

std::optional<TParagraph> ParagraphAt(const TIteratorResultList& List, QPoint Point) {
  const TIteratorResult* Under = RecordAt(List, Point);
  if (!Under)
    return std::nullopt;
  TParagraph Paragraph;
  Paragraph.Area = {Under->Left, Under->Top, Under->Right, Under->Bottom};
  Paragraph.Record.Left = 2;
  Paragraph.Record.Top = 2;
  Paragraph.Record.Right = Under->GetWidth();
  Paragraph.Record.Bottom = Under->GetHeight();
  Paragraph.Record.Text = Under->Text;
  return Paragraph;
}

TJobOutcome FinishRecognized(TRecognized Found, const TJobSettings& Settings, std::optional<QPoint> Pointer,
                             const std::atomic<bool>& Cancelled) {
  using TKind = TJobOutcome::TKind;
  if (Cancelled)
    return {TKind::Cancelled, {}, {}, {}};
  switch (Found.Kind) {
  case TRecognized::TKind::Unchanged: return {TKind::Unchanged, {}, {}, {}};
  case TRecognized::TKind::NothingFound: return {Pointer ? TKind::Unchanged : TKind::NothingFound, {}, {}, {}};
  case TRecognized::TKind::Records: break;
  }
  try {
    if (!Pointer)
      return TranslateRecords(Found.Records, Settings, Cancelled);
    const std::optional<TParagraph> Paragraph = ParagraphAt(Found.Records, *Pointer);
    if (!Paragraph)
      return {TKind::Unchanged, {}, {}, {}};
    TJobOutcome Outcome = TranslateRecords({Paragraph->Record}, Settings, Cancelled);
    Outcome.Area = Paragraph->Area;
    return Outcome;
  } catch (const EHttpCancelled&) {
    // The job was cancelled, or the program ends: nobody waits for a word.
    return {TKind::Cancelled, {}, {}, {}};
  } catch (const std::exception& Error) {
    return {Cancelled ? TKind::Cancelled : TKind::Failed, {}, QString::fromUtf8(Error.what()), {}};
  }
}

TJobOutcome RunJob(TOCREngine* Engine, const QImage& Bitmap, const TJobSettings& Settings,
                   std::optional<QPoint> Pointer, const std::atomic<bool>& Cancelled, const TPartialRead* Partial,
                   std::optional<TIteratorResultList>* LinesRead) {
  // HTTP exchanges of this job give up as soon as it is cancelled.
  const TWaitCancellation Scope(Cancelled);
  TRecognized Found;
  try {
    Found = RecognizeWith(Engine, Bitmap, Settings, Partial, LinesRead);
  } catch (const EHttpCancelled&) {
    return {TJobOutcome::TKind::Cancelled, {}, {}, {}};
  } catch (const std::exception& Error) {
    return {Cancelled ? TJobOutcome::TKind::Cancelled : TJobOutcome::TKind::Failed,
            {},
            QString::fromUtf8(Error.what()),
            {}};
  }
  return FinishRecognized(std::move(Found), Settings, Pointer, Cancelled);
}
