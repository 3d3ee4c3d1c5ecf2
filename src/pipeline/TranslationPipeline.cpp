/*
 * Runs one screen-translation job at a time from the GUI thread: it chooses an area or finds the
 * pointer, hides its own windows, copies the screen on the worker, recognises and translates the
 * copy, and FinishJob shows the outcome and calls the job's Done. The job lives in FJob; each step
 * posted to FWorker comes back through a queued call and first checks FJob and the job's shared
 * Cancelled flag, as the job may have ended meanwhile. FLastRead keeps the lines of the last read
 * of the selected area, so a changed capture can be read again only in its changed strips.
 */
#include "pipeline/TranslationPipeline.h"

#include "capture/ScreenCapture.h"
#include "core/LongWait.h"
#include "core/ScopeExit.h"
#include "imaging/OCRPreprocessor.h"
#include "pipeline/PickerSample.h"
#include "pipeline/PipelineView.h"
#include "platform/Monitors.h"
#include "platform/Platform.h"
#include "settings/ConfigIni.h"
#include "text/OCRLayout.h"
#include "text/RESTApi.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Limits handed to IsChangedScreen: the first for copies as on screen, the second for copies
// binarised at the user's threshold (see CopyScreenArea).
constexpr float ChangeThreshold = 0.02f;
constexpr float BinarizedChangeThreshold = 0.005f;
// How long the desktop's recogniser may take over the picker's sample.
constexpr std::chrono::seconds SampleRtOcrLimit(10);
} // namespace

TTranslationPipeline::TTranslationPipeline(TConfigIni& Settings, TPlatform& Platform, TPipelineView& View)
    : FSettings(Settings), FPlatform(Platform), FView(View) {}

TTranslationPipeline::~TTranslationPipeline() {
  // A running job is only flagged: its steps on the worker and its long waits, scoped by
  // TWaitCancellation on the same flag, give up when they see it.
  if (FJob)
    *FJob->Cancelled = true;
}

void TTranslationPipeline::SetEngine(TOCREngineKind Kind, std::unique_ptr<TOCREngine> Engine) {
  // Replaces any engine set for Kind; a null one makes Engine(Kind) return null, which recognition
  // treats as an engine this build lacks.
  FEngines[Kind] = std::move(Engine);
}

TOCREngine* TTranslationPipeline::Engine(TOCREngineKind Kind) const {
  const auto It = FEngines.find(Kind);
  return It == FEngines.end() ? nullptr : It->second.get();
}

TJobSettings TTranslationPipeline::JobSettings() {
  // Read on the GUI thread when a job starts; the job carries this copy to the worker, which then
  // reads no settings store.
  TJobSettings Settings;
  Settings.Engine = Options.Engine;
  Settings.TextLine = Options.TextLine;
  Settings.OCROnly = Options.OCROnly;
  Settings.OCRResult = FSettings.Read(Settings::OCRResult);
  // A threshold the user chose in the preprocessing picker wins over the
  // automatic enhancement.
  Settings.Enhance = FOCRThreshold == -1 && FSettings.Read(Settings::Enhance);
  Settings.Server = FSettings.Read(Settings::Server);
  Settings.SourceLanguage = FSettings.Read(Settings::SourceLanguage);
  Settings.TargetLanguage = FSettings.Read(Settings::TargetLanguage);
  Settings.Deadline = FTranslationDeadline;
  Settings.ParallelRequests = FSettings.Read(Settings::ParallelRequests);
  Settings.Memo = FMemo;
  return Settings;
}

void TTranslationPipeline::SelectArea(std::function<void(bool)> Done) {
  // A selection while another job or choice is under way is refused at once with false.
  if (!IsIdle()) {
    Done(false);
    return;
  }
  // Set while the view's chooser is open, so Cancel can close it.
  FSelecting = true;
  FView.ChooseArea([this, Done = std::move(Done)](std::optional<TRect> Area) {
    FSelecting = false;
    if (Area)
      FSelectedRect = *Area;
    Done(Area.has_value());
  });
}

void TTranslationPipeline::SelectAreaAndTranslate(TDone Done) {
  SelectArea([this, Done = std::move(Done)](bool Chosen) {
    if (Chosen)
      CaptureAndTranslate(false, Done);
    else
      Done();
  });
}

void TTranslationPipeline::SelectFullScreen(TDone Done) {
  if (!IsIdle()) {
    Done();
    return;
  }
  FView.HideTranslation();
  // The work area of the monitor under the pointer, anchored at the
  // monitor's origin; with one monitor, at the screen's origin.
  const std::vector<TRect> Monitors = FPlatform.Monitors();
  auto TranslateMonitor = [this](const TRect& Monitor, TDone Finished) {
    const TRect WorkArea = WorkAreaOn(FPlatform, Monitor);
    // The rectangle takes the work area's size but the monitor's corner: a monitor at (1920, 0)
    // whose work area is 1920 by 1040 gives (1920, 0, 3840, 1040).
    FSelectedRect = {Monitor.Left, Monitor.Top, Monitor.Left + WorkArea.Width(), Monitor.Top + WorkArea.Height()};
    CaptureAndTranslate(false, std::move(Finished));
  };
  if (Monitors.size() == 1)
    return TranslateMonitor(Monitors.front(), std::move(Done));
  WithCursor(std::move(Done), [Monitors, TranslateMonitor](QPoint Cursor, TDone Finished) {
    TranslateMonitor(MonitorAt(Monitors, Cursor), std::move(Finished));
  });
}

void TTranslationPipeline::MouseTranslate(TDone Done) {
  if (!IsIdle()) {
    Done();
    return;
  }
  FView.HideTranslation();
  WithCursor(std::move(Done), [this](QPoint Cursor, TDone Finished) {
    const QSize Screen = FPlatform.PrimaryScreenSize();
    const TRect Whole{0, 0, Screen.width(), Screen.height()};
    // The capture starts at the screen origin, so the pointer's screen
    // position is its position in the capture too.
    BeginJob(Whole, Cursor, std::move(Finished));
    // Recognised straight away: no earlier capture is compared, FScreenBitmap and FLastRead are
    // left alone, and with Pointer set Recognize keeps no lines for a later partial read.
    CopyArea(Whole, std::nullopt, TCopyKind::Binarized, [this](TCopy Copy) { Recognize(std::move(Copy.Image)); });
  });
}

void TTranslationPipeline::WithCursor(TDone Done, std::function<void(QPoint, TDone)> Then) {
  // Cleared here so a cancellation left over from an earlier search does not end this one.
  FFindingCursor = true;
  FCursorCancelled = false;
  FPlatform.FindCursor([Self = QPointer<TTranslationPipeline>(this), Done = std::move(Done),
                        Then = std::move(Then)](QPoint Cursor) mutable {
    // The pipeline was destroyed before the answer: nothing is touched and Done is not called.
    if (!Self)
      return;
    Self->FFindingCursor = false;
    // Cancel only flags the search; the flag is read, and reset, when the answer arrives, and then
    // no job begins.
    if (std::exchange(Self->FCursorCancelled, false)) {
      if (Done)
        Done();
      return;
    }
    Then(Cursor, std::move(Done));
  });
}

void TTranslationPipeline::CaptureAndTranslate(bool ScreenDiff, TDone Done) {
  if (FSelectedRect.IsEmpty() || !IsIdle()) {
    Done();
    return;
  }
  BeginJob(FSelectedRect, std::nullopt, std::move(Done));
  // Automatic translation takes the translations it had before from the
  // memo.
  FJob->Settings.AskAgain = !ScreenDiff;
  // With ScreenDiff the last accepted capture goes along for the change test.
  CopyArea(FSelectedRect, ScreenDiff ? FScreenBitmap : std::nullopt, TCopyKind::Binarized, [this](TCopy Copy) {
    std::optional<std::vector<TBand>> Bands = std::move(Copy.Bands);
    // Taken before the capture is accepted: the lines read before describe
    // the previous capture only.
    std::optional<TLastRead> Last = FLastRead;
    // An unchanged capture ends the job as Unchanged: nothing shown, Done called.
    if (!AcceptCapture(std::move(Copy))) {
      FinishJob({});
      return;
    }
    Recognize(*FScreenBitmap, std::move(Last), std::move(Bands));
  });
}

void TTranslationPipeline::CaptureScreenArea(bool ScreenDiff, std::function<void(bool Captured)> Captured) {
  if (FSelectedRect.IsEmpty() || !IsIdle()) {
    Captured(false);
    return;
  }
  // A job without Done, so the copy's steps have a job to check and Cancel reaches them.
  BeginJob(FSelectedRect, std::nullopt, {});
  CopyArea(FSelectedRect, ScreenDiff ? FScreenBitmap : std::nullopt, TCopyKind::Binarized,
           [this, Captured = std::move(Captured)](TCopy Copy) {
             const bool Accepted = AcceptCapture(std::move(Copy));
             // FJob is cleared before Captured runs. Captured runs only when the copy arrives; a
             // cancelled or failed copy ends the job without calling it.
             FinishJob({});
             Captured(Accepted);
           });
}

void TTranslationPipeline::CaptureSample(std::optional<TOCREngineKind> Kind,
                                         std::function<void(std::optional<QImage>)> Done) {
  if (!IsIdle()) {
    Done(std::nullopt);
    return;
  }
  FView.HideTranslation();
  // Exactly the pixels the user selected, in screen coordinates; otherwise
  // the work area, whose corner is the origin of the recognised boxes.
  const bool Selected = !FSelectedRect.IsEmpty() && FSelectedRect.Height() < MaxSampleAreaHeight;
  const TRect Area = Selected ? FSelectedRect : FPlatform.WorkArea();
  // Shared so the worker, the desktop recogniser's answer or its timer can fill it before
  // FinishJob calls the job's Done.
  auto Sample = std::make_shared<std::optional<QImage>>();
  BeginJob(Area, std::nullopt, {});
  // Done runs from FinishJob like any job's; a cancelled job gives no sample, whatever was filled
  // in.
  FJob->Done = [Sample, Cancelled = FJob->Cancelled, Done = std::move(Done)] {
    Done(*Cancelled ? std::nullopt : std::move(*Sample));
  };
  // The dialog shows the sample as it is, and binarised at its own slider.
  CopyArea(Area, std::nullopt, TCopyKind::AsOnScreen, [this, Kind, Selected, Sample](TCopy Copy) {
    // Without an engine kind, or for a selected area, the copy itself is the sample and no
    // recognition runs.
    if (Selected || !Kind) {
      *Sample = std::move(Copy.Image);
      FinishJob({TJobOutcome::TKind::Unchanged, {}, {}, {}});
    } else if (*Kind == TOCREngineKind::WindowsOCR) {
      RecognizeSampleWithRtOcr(std::move(Copy.Image), Sample);
    } else {
      RecognizeSample(*Kind, std::move(Copy.Image), Sample);
    }
  });
}

void TTranslationPipeline::RecognizeSample(TOCREngineKind Kind, QImage Capture,
                                           std::shared_ptr<std::optional<QImage>> Sample) {
  FWorker.Post(
      [this, Kind, Recognizer = Engine(Kind), Capture = std::move(Capture), Sample, Cancelled = FJob->Cancelled] {
        const TWaitCancellation Scope(*Cancelled);
        TJobOutcome Outcome{TJobOutcome::TKind::Unchanged, {}, {}, {}};
        std::optional<QImage> Found;
        try {
          // A missing Tesseract is an error, as in RecognizeWith; any other missing engine finds
          // nothing, and the job ends with no sample.
          if (!Recognizer && Kind == TOCREngineKind::Tesseract)
            throw std::runtime_error("Tesseract library is not loaded");
          if (Recognizer) {
            // The sample needs the boxes of the text, not its best reading.
            Recognizer->SetEnhance(false);
            Found = SampleOf(Capture, Recognizer->RecognizeParagraphs(Capture));
          }
        } catch (const EHttpCancelled&) {
          Outcome.Kind = TJobOutcome::TKind::Cancelled;
        } catch (const std::exception& Error) {
          Outcome = {TJobOutcome::TKind::Failed, {}, QString::fromUtf8(Error.what()), {}};
        }
        QMetaObject::invokeMethod(
            this,
            [this, Outcome = std::move(Outcome), Found = std::move(Found), Sample]() mutable {
              *Sample = std::move(Found);
              FinishJob(std::move(Outcome));
            },
            Qt::QueuedConnection);
      });
}

void TTranslationPipeline::RecognizeSampleWithRtOcr(QImage Capture, std::shared_ptr<std::optional<QImage>> Sample) {
  FView.ShowCapture(Capture);
  // Without the desktop recogniser the job ends Unchanged with no sample.
  if (!FRtOcr) {
    FinishJob({});
    return;
  }
  // A recogniser of the sample's own: one that does not answer in time is
  // dropped with its late answer, and the pipeline's stays free.
  auto Recognizer = std::make_shared<TRtOcr>(FRtOcr->Service());
  // Kept as a weak handle, which Cancel locks to close it; the timer below is what keeps the
  // recogniser alive.
  FSampleRtOcr = Recognizer;
  const std::shared_ptr<std::atomic<bool>> Cancelled = FJob->Cancelled;
  auto Answered = [this, Cancelled, Capture, Sample](std::optional<TIteratorResultList> Segments) {
    // A different flag pointer means FJob now holds another job, so this late answer is dropped.
    if (!FJob || FJob->Cancelled != Cancelled)
      return; // the job ended meanwhile
    FSampleRtOcr.reset();
    // No answer, or one without lines, leaves the whole work area to look at.
    *Sample = Segments ? SampleOf(Capture, *Segments) : std::optional<QImage>(Capture);
    FinishJob({TJobOutcome::TKind::Unchanged, {}, {}, {}});
  };
  try {
    const TRtOcr::TLanguage& Language = OCRLanguage();
    Recognizer->SetPicture(Capture);
    Recognizer->Recognize(Language, TRtOcr::TCompletionProc([Answered](const TRtOcr::TResult& Result) {
                            if (Result.Status != TRtOcr::stCompleted || Result.Lines.empty()) {
                              Answered(std::nullopt);
                              return;
                            }
                            TIteratorResultList Lines = RecordsOfLines(Result.Lines);
                            for (TIteratorResult& Line : Lines)
                              Line.FFontSize = 0;
                            Answered(GroupingToSegment(Lines));
                          }),
                          0, 0, 0, 0);
  } catch (const std::exception& Error) {
    // A missing OCR language or a failure to start ends the job as Failed, and no timer is set.
    FinishJob({TJobOutcome::TKind::Failed, {}, QString::fromUtf8(Error.what()), {}});
    return;
  }
  // The timer's copy keeps the recogniser alive until the limit; if the answer came first the job
  // is gone and Answered returns early, so only one of the two ends the job.
  QTimer::singleShot(SampleRtOcrLimit, this, [Recognizer, Answered]() mutable {
    Recognizer->Close();
    Recognizer.reset();
    Answered(std::nullopt);
  });
}

void TTranslationPipeline::Cancel() {
  // Cancel reaches whichever step is under way: the area chooser, the pointer search, or the job
  // itself.
  if (FSelecting)
    FView.CancelChoice();
  if (FFindingCursor)
    FCursorCancelled = true;
  if (FJob) {
    *FJob->Cancelled = true;
    // The pipeline's own recogniser is closed only while it works on a request.
    if (FRtOcr && FRtOcr->Busy())
      FRtOcr->Close();
    // A sample's own recogniser may not answer a cancellation at all.
    if (const std::shared_ptr<TRtOcr> Sampler = std::exchange(FSampleRtOcr, {}).lock()) {
      Sampler->Close();
      FinishJob({});
    }
  }
}

void TTranslationPipeline::BeginJob(const TRect& Area, std::optional<QPoint> Pointer, TDone Done) {
  FJob.emplace();
  FJob->Area = Area;
  FJob->Pointer = Pointer;
  FJob->Settings = JobSettings();
  // What the user asks for by hand may be a retry of a translation they
  // doubt: every text goes to the server. Automatic translation says
  // otherwise.
  FJob->Settings.AskAgain = true;
  FJob->Done = std::move(Done);
}

void TTranslationPipeline::CopyArea(const TRect& Rect, std::optional<QImage> Previous, TCopyKind Kind,
                                    std::function<void(TCopy)> Copied) {
  // A copy as on screen is never binarised, whatever threshold the picker chose.
  const int32_t Threshold = Kind == TCopyKind::Binarized ? FOCRThreshold : -1;
  FView.HideWindowsFrom(Rect,
                        [this, Rect, Threshold, Previous = std::move(Previous), Copied = std::move(Copied)]() mutable {
                          if (!FJob)
                            return;
                          // Cancelled while the windows were hiding: they come back and the job
                          // ends as Cancelled.
                          if (*FJob->Cancelled) {
                            FView.RestoreWindows();
                            FinishJob({});
                            return;
                          }
                          // The copy itself runs on the worker: a first copy of the whole screen
                          // after a pause can take the X server tens of milliseconds, and the
                          // change test reads every pixel. Korvex's windows stay out of the way
                          // until it is back.
                          FWorker.Post([this, Rect, Threshold, Previous = std::move(Previous),
                                        Cancelled = FJob->Cancelled, Copied = std::move(Copied)]() mutable {
                            TCopy Copy;
                            QString Error;
                            // A job cancelled before the worker got here skips the copy; the GUI
                            // side then ends it as cancelled.
                            if (!*Cancelled) {
                              try {
                                Copy = CopyScreenArea(FPlatform, Rect, Threshold, Previous);
                              } catch (const std::exception& Failure) {
                                Error = QString::fromUtf8(Failure.what());
                              }
                            }
                            QMetaObject::invokeMethod(
                                this,
                                [this, Copy = std::move(Copy), Error, Copied = std::move(Copied)]() mutable {
                                  FView.RestoreWindows();
                                  if (!FJob)
                                    return;
                                  if (*FJob->Cancelled)
                                    FinishJob({});
                                  else if (!Error.isEmpty())
                                    FinishJob({TJobOutcome::TKind::Failed, {}, Error, {}});
                                  else
                                    Copied(std::move(Copy));
                                },
                                Qt::QueuedConnection);
                          });
                        });
}

TTranslationPipeline::TCopy TTranslationPipeline::CopyScreenArea(TPlatform& Platform, const TRect& Rect,
                                                                 int32_t Threshold, std::optional<QImage>& Previous) {
  TCopy Copy;
  Copy.Image = Platform.CopyScreen(Rect);
  // Binarised in place, so both the change test and the recogniser see the binarised picture.
  if (Threshold != -1)
    TImageProcessor::BinarizeWithGlobalThreshold(Copy.Image, uint8_t(Threshold), false);
  if (Previous) {
    // The change test calls a capture of another size "no change"; after the
    // area was chosen anew that would reject every capture for good, so a
    // new size counts as a change here.
    const float ChangeLimit = Threshold == -1 ? ChangeThreshold : BinarizedChangeThreshold;
    // A previous capture of 800 by 600 and a new one of 800 by 400 count as changed without
    // running the test.
    Copy.Changed = Previous->size() != Copy.Image.size() || IsChangedScreen(*Previous, Copy.Image, ChangeLimit);
    if (Copy.Changed)
      Copy.Bands = ChangedBands(*Previous, Copy.Image);
  }
  return Copy;
}

bool TTranslationPipeline::AcceptCapture(TCopy Copy) {
  // A rejected capture leaves FScreenBitmap and FLastRead as they were, so the next capture is
  // compared with the last accepted one.
  if (!Copy.Changed)
    return false;
  FScreenBitmap = std::move(Copy.Image);
  // The lines read before describe the replaced picture; callers that need them take a copy first.
  FLastRead.reset();
  return true;
}

void TTranslationPipeline::Recognize(QImage Bitmap, std::optional<TLastRead> Last,
                                     std::optional<std::vector<TBand>> Bands) {
  FView.ShowCapture(Bitmap);
  // The desktop recogniser answers through RtOcrCompleted and reads the whole capture.
  if (FJob->Settings.Engine == TOCREngineKind::WindowsOCR) {
    try {
      StartRtOcr(Bitmap);
    } catch (const std::exception& Error) {
      FinishJob({TJobOutcome::TKind::Failed, {}, QString::fromUtf8(Error.what()), {}});
    }
    return;
  }
  // What a read depends on; a read of the selected area keeps its lines.
  std::optional<TLastRead> Read;
  // A mouse translation reads the whole screen for one paragraph, and its lines are not kept.
  if (!FJob->Pointer)
    Read = TLastRead{FJob->Area, FJob->Settings.Engine, FJob->Settings.Enhance, FOCRThreshold, {}};
  std::optional<TPartialRead> Partial;
  // Partial only when the last read was of this same area, engine, enhancement and threshold and
  // some rows changed; StripsToReread may still choose a whole read.
  if (Read && Last && Bands && !Bands->empty() && Last->Area == Read->Area && Last->Engine == Read->Engine &&
      Last->Enhance == Read->Enhance && Last->Threshold == Read->Threshold) {
    if (std::optional<std::vector<TBand>> Strips = StripsToReread(Last->Lines, *Bands, Bitmap.height()))
      Partial = TPartialRead{std::move(Last->Lines), std::move(*Strips)};
  }
  // Engine, settings, pointer and flag are copied now, since FJob may be replaced before the
  // worker runs this.
  FWorker.Post([this, Recognizer = Engine(FJob->Settings.Engine), Bitmap = std::move(Bitmap), Settings = FJob->Settings,
                Pointer = FJob->Pointer, Cancelled = FJob->Cancelled, Partial = std::move(Partial),
                Read = std::move(Read)]() mutable {
    std::optional<TIteratorResultList> Lines;
    // Lines is filled only when a read is to be kept and the engine read something; a recognition
    // failure leaves it empty.
    TJobOutcome Outcome = RunJob(Recognizer, Bitmap, Settings, Pointer, *Cancelled, Partial ? &*Partial : nullptr,
                                 Read ? &Lines : nullptr);
    QMetaObject::invokeMethod(
        this,
        [this, Outcome = std::move(Outcome), Lines = std::move(Lines), Read = std::move(Read)]() mutable {
          // Kept only for a job still current and not cancelled; a failed translation still keeps
          // the lines, which describe the capture.
          if (Read && Lines && FJob && !*FJob->Cancelled) {
            Read->Lines = std::move(*Lines);
            FLastRead = std::move(Read);
          }
          FinishJob(std::move(Outcome));
        },
        Qt::QueuedConnection);
  });
}

void TTranslationPipeline::StartRtOcr(const QImage& Bitmap) {
  if (!FRtOcr) {
    // A build without the desktop's recogniser finds nothing.
    FinishJob({});
    return;
  }
  const TRtOcr::TLanguage& Language = OCRLanguage();
  FRtOcr->SetPicture(Bitmap);
  FRtOcr->SetEnhance(FJob->Settings.Enhance);
  FRtOcr->Recognize(
      Language, TRtOcr::TCompletionProc([this](const TRtOcr::TResult& Result) { RtOcrCompleted(Result); }), 0, 0, 0, 0);
}

void TTranslationPipeline::RtOcrCompleted(const TRtOcr::TResult& Result) {
  if (!FJob)
    return;
  // A cancelled recognition changes nothing; a failed one says so and
  // leaves the shown result as it is.
  if (Result.Status == TRtOcr::stCanceled) {
    FinishJob({});
    return;
  }
  if (Result.Status != TRtOcr::stCompleted) {
    FinishJob({TJobOutcome::TKind::Failed, {}, QStringLiteral("Windows OCR 문자 인식에 실패했습니다."), {}});
    return;
  }
  // Converted on the GUI thread; grouping and translation go to the worker, with the settings and
  // flag the job holds now.
  TIteratorResultList Lines = RecordsOfLines(Result.Lines);
  FWorker.Post([this, Lines = std::move(Lines), Settings = FJob->Settings, Pointer = FJob->Pointer,
                Cancelled = FJob->Cancelled]() mutable {
    const TWaitCancellation Scope(*Cancelled);
    TJobOutcome Outcome = FinishRecognized(GroupLines(std::move(Lines), Settings), Settings, Pointer, *Cancelled);
    QMetaObject::invokeMethod(
        this, [this, Outcome = std::move(Outcome)]() mutable { FinishJob(std::move(Outcome)); }, Qt::QueuedConnection);
  });
}

void TTranslationPipeline::FinishJob(TJobOutcome Outcome) {
  if (!FJob)
    return;
  // The job leaves FJob before the view changes and Done runs, so Done may begin the next job and
  // a second FinishJob does nothing.
  TJob Job = std::move(*FJob);
  FJob.reset();
  using TKind = TJobOutcome::TKind;
  const TKind Kind = *Job.Cancelled ? TKind::Cancelled : Outcome.Kind;
  switch (Kind) {
  case TKind::Shown:
    // Kept as the shown records; the area is the paragraph's for a mouse translation, else the
    // job's.
    FTargetList = std::move(Outcome.Records);
    FView.ShowTranslation(FTargetList, Outcome.Area.value_or(Job.Area));
    if (!Outcome.Error.isEmpty())
      FView.ShowError(Outcome.Error);
    break;
  case TKind::NothingFound: FView.HideTranslation(); break;
  case TKind::Failed: FView.ShowError(Outcome.Error); break;
  case TKind::Unchanged:
  case TKind::Cancelled: break;
  }
  if (Job.Done)
    Job.Done();
}

const TRtOcr::TLanguage& TTranslationPipeline::OCRLanguage() {
  const int32_t Index = FSettings.Read(Settings::OCRLanguage);
  const auto Count = static_cast<int64_t>(FOCRLanguages.size());
  // With 3 languages installed, index 5 fails and the message names the range 0 to 2; with none,
  // any index fails.
  if (Index < 0 || Index >= Count) {
    const QString Message = Count == 0
                                ? QStringLiteral("OCR 언어 %1번을 사용할 수 없습니다. 설치된 OCR 언어가 없습니다(0개). "
                                                 "tessdata 폴더에 언어 데이터를 설치하세요.")
                                      .arg(Index)
                                : QStringLiteral("OCR 언어 %1번이 없습니다. 설치된 OCR 언어는 %2개(0~%3번)입니다. "
                                                 "환경 설정에서 OCR 언어를 다시 선택하세요.")
                                      .arg(Index)
                                      .arg(Count)
                                      .arg(Count - 1);
    throw EOCRLanguageMissing(Message.toStdString());
  }
  return FOCRLanguages[std::size_t(Index)];
}

TIteratorResultList TTranslationPipeline::RecordsOfLines(const TRtOcr::TLines& Lines) {
  // Float edges far outside the 32-bit range (a faulty service) are clamped.
  auto CeilEdge = [](double Edge) {
    // Rounded up and clamped first: converting a double outside the int32_t range to int32_t is
    // undefined.
    return static_cast<int32_t>(std::clamp(std::ceil(Edge), double{INT32_MIN}, double{INT32_MAX}));
  };
  TIteratorResultList Records;
  Records.reserve(Lines.size());
  for (const TRtOcr::TLine& Line : Lines) {
    if (Line.Words.empty())
      continue; // no box to put it in
    double Left = Line.Words.front().BoundingRect.X;
    double Top = Line.Words.front().BoundingRect.Y;
    double Right = Left + Line.Words.front().BoundingRect.Width;
    double Bottom = Top + Line.Words.front().BoundingRect.Height;
    for (const TRtOcr::TWord& Word : Line.Words) {
      Left = std::min(Left, double{Word.BoundingRect.X});
      Top = std::min(Top, double{Word.BoundingRect.Y});
      Right = std::max(Right, double{Word.BoundingRect.X} + Word.BoundingRect.Width);
      Bottom = std::max(Bottom, double{Word.BoundingRect.Y} + Word.BoundingRect.Height);
    }
    TIteratorResult Record;
    // A word at x 10.2 with width 30.5 gives Left 11 and Right 41.
    Record.Left = CeilEdge(Left);
    Record.Top = CeilEdge(Top);
    Record.Right = CeilEdge(Right);
    Record.Bottom = CeilEdge(Bottom);
    Record.Text = Line.Text;
    Record.FFontSize = FontSizeForHeight(Bottom - Top);
    Records.push_back(std::move(Record));
  }
  return Records;
}
