// How long the GUI thread's event loop stalls while Korvex works: a
// full-screen translation with enhancement over hard screen text (outlined
// subtitles over a busy picture, tiled over the whole screen), with a
// loopback translation server that answers at once. A 1 ms timer runs on the
// GUI thread throughout; its worst lateness is the longest stall. Beside it,
// the time the translation took from command to shown result (a GUI thread
// that recognised itself would have stalled that long), and the worst
// lateness of the same timer over 5 s while Korvex idles (the machine's own
// scheduling noise), and while two threads as low as the job's spin (the
// scheduler's answer to the same load, without Korvex's work).
// Target: the longest stall at most 20 ms.
//   tests/run-x11 build/bench/app/responsiveness_bench
#include "app/UnitFormOCR.h"
#include "core/BackgroundThread.h"
#include "ocr/tesseractocr.utils.h"
#include "platform/Platform.h"
#include "settings/ConfigIni.h"
#include "support/RuntimeFolder.h"
#include "support/ScreenTextPictures.h"
#include "text/LoopbackServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs the event loop for Ms milliseconds.
void Wait(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// Picture tiled as the root window's background, 1920 x 1080, for as long
// as this lives. The X server draws it wherever Korvex uncovers it, as it
// would another program's window; a window of this process would be painted
// on the GUI thread being measured.
class TRootBackground {
public:
  explicit TRootBackground(const QImage& Picture) : FDisplay(XOpenDisplay(nullptr)) {
    if (!FDisplay)
      return;
    QImage Tiled(1920, 1080, QImage::Format_RGB32);
    QPainter(&Tiled).drawTiledPixmap(Tiled.rect(), QPixmap::fromImage(Picture));
    const int Screen = DefaultScreen(FDisplay);
    const Window Root = RootWindow(FDisplay, Screen);
    const Pixmap Tiles =
        XCreatePixmap(FDisplay, Root, 1920, 1080, static_cast<unsigned>(DefaultDepth(FDisplay, Screen)));
    XImage* Image =
        XCreateImage(FDisplay, DefaultVisual(FDisplay, Screen), 24, ZPixmap, 0, reinterpret_cast<char*>(Tiled.bits()),
                     1920, 1080, 32, static_cast<int>(Tiled.bytesPerLine()));
    const GC Gc = XCreateGC(FDisplay, Tiles, 0, nullptr);
    XPutImage(FDisplay, Tiles, Gc, Image, 0, 0, 0, 0, 1920, 1080);
    Image->data = nullptr; // Tiled's own
    XDestroyImage(Image);
    XFreeGC(FDisplay, Gc);
    XSetWindowBackgroundPixmap(FDisplay, Root, Tiles);
    XFreePixmap(FDisplay, Tiles); // the root keeps its background
    XClearWindow(FDisplay, Root);
    XSync(FDisplay, False);
  }
  ~TRootBackground() {
    if (FDisplay)
      XCloseDisplay(FDisplay);
  }
  TRootBackground(const TRootBackground&) = delete;
  TRootBackground& operator=(const TRootBackground&) = delete;
  bool Shown() const { return FDisplay != nullptr; }

private:
  Display* FDisplay;
};

// The worst lateness of a 1 ms timer, in milliseconds, from Start to Stop.
class TStallMeter {
public:
  TStallMeter() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(1);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const double Gap = FClock.nsecsElapsed() / 1e6;
      if (Gap - 1.0 > FWorst) {
        FWorst = Gap - 1.0;
        FWorstAt = FSince.nsecsElapsed() / 1e6;
      }
      FClock.restart();
    });
  }
  void Start() {
    FWorst = 0;
    FWorstAt = 0;
    FSince.start();
    FClock.start();
    FTimer.start();
  }
  double Stop() {
    FTimer.stop();
    return FWorst;
  }
  // When the worst stall ended, in ms since Start.
  double WorstAt() const { return FWorstAt; }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  QElapsedTimer FSince;
  double FWorst = 0;
  double FWorstAt = 0;
};

void BM_FullScreenTranslationStall(benchmark::State& State) {
  QString Error;
  const std::unique_ptr<TPlatform> Desktop = CreateX11Platform(&Error);
  if (!Desktop) {
    State.SkipWithError(qPrintable(Error));
    return;
  }
  TLoopbackServer Server([](const httplib::Request& Request, httplib::Response& Response) {
    const auto Text = nlohmann::json::parse(Request.body).at("q").get<std::string>();
    Response.set_content(nlohmann::json{{"translated_text", "T:" + Text}}.dump(), "application/json");
  });
  QTemporaryDir Runtime;
  LinkRecognitionData(Runtime.path());
  {
    TConfigIni Settings(Runtime.filePath(QStringLiteral("Config.ini")));
    Settings.WriteString("Translation", "Server", Server.Url());
    Settings.WriteString("OCR", "Enhance", "1");
  }
  const TRootBackground Picture(RenderScreenText(TScreenTextClass::OutlinedSubtitle, 18, 7).Image);
  if (!Picture.Shown()) {
    State.SkipWithError("no X display");
    return;
  }
  TFormOCR Form(Runtime.path(), *Desktop);
  if (Form.StartFailed()) {
    State.SkipWithError("Korvex did not start");
    return;
  }
  Form.show();
  Wait(1000); // start-up work settles

  TStallMeter Meter;
  double WorstStall = 0, Translation = 0;
  for (auto _ : State) {
    bool Ended = false;
    QElapsedTimer Clock;
    Meter.Start();
    Clock.start();
    Form.SelectFullScreen([&] { Ended = true; });
    while (!Ended)
      Wait(5);
    const double Took = Clock.nsecsElapsed() / 1e6;
    // The result is painted once its window is mapped, after the job ended.
    Wait(300);
    const double Stall = Meter.Stop();
    State.counters["worst_stall_at_ms"] = Meter.WorstAt();
    WorstStall = std::max(WorstStall, Stall);
    Translation = std::max(Translation, Took);
    State.SetIterationTime(Stall / 1000.0);
  }
  // The same meter while Korvex does nothing: what the machine's own load
  // makes of a 1 ms timer.
  Meter.Start();
  Wait(5000);
  State.counters["idle_stall_ms"] = Meter.Stop();
  // And while two threads as low as the job's keep both cores busy with
  // nothing of Korvex's: what the scheduler alone makes of it under the
  // same load.
  {
    std::atomic<bool> Stop = false;
    std::vector<std::thread> Spinners;
    for (int I = 0; I < 2; ++I)
      Spinners.emplace_back([&Stop] {
        RunBelowTheGuiThread();
        while (!Stop)
          ;
      });
    Meter.Start();
    Wait(5000);
    State.counters["busy_stall_ms"] = Meter.Stop();
    Stop = true;
    for (std::thread& Spinner : Spinners)
      Spinner.join();
  }
  State.counters["worst_stall_ms"] = WorstStall;
  State.counters["translation_ms"] = Translation;
}
BENCHMARK(BM_FullScreenTranslationStall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  tesseractocr::LimitOpenMPThreads(argv); // as korvex does: one OpenMP thread
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
