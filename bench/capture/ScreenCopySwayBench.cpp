// Screen copies through the Wayland compositor (the wlroots screen copy into
// shared memory) under a headless sway, the whole 1920 x 1080 output and an
// 800 x 200 band, and the start of a repaint watch, which waits for the
// compositor's next frame; with the portal running, the same two copies
// through the Screenshot portal:
//   tests/run-sway [--portal] build/bench/capture/screen_copy_sway_bench
#include "platform/Desktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

TDesktopConnection& Desktop() {
  static TDesktopConnection Connection = CreateDesktopPlatform();
  return Connection;
}

bool Usable(benchmark::State& State) {
  if (!Desktop().Platform || !Desktop().CompositorCopy) {
    State.SkipWithError(
        qPrintable(QStringLiteral("no copy through the compositor: %1%2").arg(Desktop().Error, Desktop().WhyXWayland)));
    return false;
  }
  return true;
}

void Copy(benchmark::State& State, const TRect& Rect) {
  if (!Usable(State))
    return;
  for (auto _ : State) {
    QImage Image = Desktop().Platform->CopyScreen(Rect);
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(Rect.Width()) * Rect.Height() * 4);
}

void BM_CopyFullScreen(benchmark::State& State) { Copy(State, {0, 0, 1920, 1080}); }
void BM_Copy800x200(benchmark::State& State) { Copy(State, {560, 440, 1360, 640}); }

void BM_RepaintWatchStart(benchmark::State& State) {
  if (!Usable(State))
    return;
  for (auto _ : State) {
    auto Watch = Desktop().Platform->WatchRepaints();
    benchmark::DoNotOptimize(Watch.get());
  }
}

TDesktopConnection& PortalDesktop() {
  static TDesktopConnection Connection = [] {
    qputenv("KORVEX_PLATFORM", "portal");
    TDesktopConnection Made = CreateDesktopPlatform();
    qunsetenv("KORVEX_PLATFORM");
    return Made;
  }();
  return Connection;
}

void PortalCopy(benchmark::State& State, const TRect& Rect) {
  if (!PortalDesktop().Platform || !PortalDesktop().PortalCopy) {
    State.SkipWithError("no Screenshot portal (tests/run-sway --portal)");
    return;
  }
  for (auto _ : State) {
    QImage Image = PortalDesktop().Platform->CopyScreen(Rect);
    benchmark::DoNotOptimize(Image.constBits());
  }
}

void BM_PortalCopyFullScreen(benchmark::State& State) { PortalCopy(State, {0, 0, 1920, 1080}); }
void BM_PortalCopy800x200(benchmark::State& State) { PortalCopy(State, {560, 440, 1360, 640}); }

BENCHMARK(BM_CopyFullScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy800x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWatchStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortalCopyFullScreen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PortalCopy800x200)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
  // The portal is asked on D-Bus, which wants an application.
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
