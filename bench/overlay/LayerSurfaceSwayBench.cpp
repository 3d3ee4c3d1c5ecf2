// The overlay's picture on a layer surface under a headless sway (pixman,
// one 1920 x 1080 output): from handing a new picture over until the
// compositor has drawn it (its frame event), for an 800 x 200 overlay and a
// 1920 x 1000 one; the same after the surface was hidden, which waits for
// the compositor's configure first; and the composition on the GUI thread
// that cuts out the colour key of a painted frame:
//   tests/run-sway build/bench/overlay/layer_surface_sway_bench
#include "imaging/ColorKey.h"
#include "platform/wayland/LayerSurface.h"
#include "platform/wayland/WindowPictures.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

TLayerShell* Shell() {
  static std::unique_ptr<TLayerShell> Connected = [] {
    QString Error;
    auto Made = TLayerShell::Connect(&Error);
    if (!Made)
      std::fprintf(stderr, "no layer shell: %s\n", qPrintable(Error));
    return Made;
  }();
  return Connected.get();
}

// A frame as the overlay paints it: white (its colour key) with boxes of
// text on grey.
QImage PaintedFrame(QSize Size) {
  QImage Frame(Size, QImage::Format_RGB32);
  Frame.fill(Qt::white);
  QPainter Painter(&Frame);
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(18);
  Painter.setFont(Font);
  for (int Y = 10; Y + 60 < Size.height(); Y += 80)
    for (int X = 10; X + 380 < Size.width(); X += 400) {
      Painter.fillRect(X, Y, 380, 60, Qt::gray);
      Painter.drawText(X + 4, Y + 24, QStringLiteral("The quick brown fox jumps over the lazy dog."));
      Painter.drawText(X + 4, Y + 50, QStringLiteral("Select the area you want to translate."));
    }
  return Frame;
}

// Sleeps between the connection's events, a timer waking it should the
// compositor never draw.
bool WaitDrawn(TLayerSurface& Surface) {
  QElapsedTimer Clock;
  Clock.start();
  QTimer Wake;
  Wake.start(50);
  while (!Surface.Drawn() && Clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return Surface.Drawn();
}

void Update(benchmark::State& State, QSize Size, bool HideFirst) {
  if (!Shell()) {
    State.SkipWithError("no layer shell (tests/run-sway)");
    return;
  }
  auto Surface = Shell()->CreateSurface();
  QImage Pictures[2] = {QImage(Size, QImage::Format_ARGB32_Premultiplied),
                        QImage(Size, QImage::Format_ARGB32_Premultiplied)};
  Pictures[0].fill(qRgba(200, 0, 0, 255));
  Pictures[1].fill(qRgba(0, 0, 200, 255));
  Surface->Show(Pictures[1], {0, 40});
  WaitDrawn(*Surface);
  int Turn = 0;
  for (auto _ : State) {
    if (HideFirst) {
      State.PauseTiming();
      Surface->Hide();
      State.ResumeTiming();
    }
    if (!Surface->Show(Pictures[Turn ^= 1], {0, 40}) || !WaitDrawn(*Surface)) {
      State.SkipWithError("the compositor did not draw the picture");
      return;
    }
  }
}

void BM_Update800x200(benchmark::State& State) { Update(State, {800, 200}, false); }
void BM_Update1920x1000(benchmark::State& State) { Update(State, {1920, 1000}, false); }
void BM_ShowAfterHide800x200(benchmark::State& State) { Update(State, {800, 200}, true); }

void Compose(benchmark::State& State, QSize Size) {
  const QImage Frame = PaintedFrame(Size);
  const QRegion Visible = ColorKeyVisibleRegion(Frame, qRgb(255, 255, 255));
  for (auto _ : State) {
    QImage Composed = TWindowPictures::Compose(Frame, Visible, 255);
    benchmark::DoNotOptimize(Composed.constBits());
  }
  State.counters["rects"] = Visible.rectCount();
}

void BM_Compose800x200(benchmark::State& State) { Compose(State, {800, 200}); }
void BM_Compose1920x1000(benchmark::State& State) { Compose(State, {1920, 1000}); }

BENCHMARK(BM_Update800x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update1920x1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAfterHide800x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose800x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose1920x1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Fonts and the connection's socket notifier want an application.
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
