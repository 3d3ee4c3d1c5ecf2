// Automatic translation of a 20-line area after one line changed, from the
// change to the result shown, beside a read and translation of the whole
// area as a translation asked for by hand does it; with a translation
// server that answers each text in 300 ms and with one that answers at once.
// Real Tesseract, the fake desktop, a loopback server.
//
// build/bench/pipeline/partial_translation_bench [--runs N] [--plain]
#include "ocr/TesseractEngine.h"
#include "ocr/tesseractocr.h"
#include "ocr/tesseractocr.utils.h"
#include "pipeline/PipelineView.h"
#include "pipeline/TranslationPipeline.h"
#include "platform/fake/FakePlatform.h"
#include "settings/ConfigIni.h"
#include "support/TextImages.h"
#include "text/LoopbackServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int LineCount = 20;

// The changed line is drawn over a bar of its own, as a new or highlighted
// line often is: enough changed pixels for the change test, which lets a
// change of under 2 % of the area pass unnoticed.
QImage Page(const std::vector<QString>& Lines, int Highlighted = -1) { return TextPage(Lines, 660, 0, Highlighted); }

// Nothing to hide, the copy is taken at once; notes that a result came.
class TView : public TPipelineView {
public:
  void ChooseArea(std::function<void(std::optional<TRect>)>) override {}
  void CancelChoice() override {}
  void HideWindowsFrom(const TRect&, std::function<void()> Hidden) override { Hidden(); }
  void RestoreWindows() override {}
  void ShowCapture(const QImage&) override {}
  void HideTranslation() override {}
  void ShowTranslation(const TIteratorResultList& List, const TRect&) override { Shown = List.size(); }
  void ShowError(const QString& Message) override { std::fprintf(stderr, "error: %s\n", qPrintable(Message)); }
  size_t Shown = 0;
};

struct TRig {
  explicit TRig(const QString& IniPath) : Settings(IniPath), Pipeline(Settings, Desktop, View) {
    auto Tesseract = std::make_unique<TTesseractOCR5>(QStringLiteral(KORVEX_RUNTIME_DIR "/Tesseract/"));
    if (!Tesseract->Initialize(QStringLiteral(KORVEX_RUNTIME_DIR "/tessdata/"), QStringLiteral("eng")))
      throw std::runtime_error("Tesseract did not start");
    Pipeline.SetEngine(TOCREngineKind::Tesseract, std::make_unique<TTesseractEngine>(std::move(Tesseract)));
    Pipeline.SetSelectedRect({0, 0, 760, 660});
    // A text per line, as in a chat or a list.
    Pipeline.Options.TextLine = true;
  }
  // Milliseconds from the call to the shown result.
  double Translate(bool ScreenDiff) {
    bool Ended = false;
    QElapsedTimer Clock;
    Clock.start();
    Pipeline.CaptureAndTranslate(ScreenDiff, [&Ended] { Ended = true; });
    while (!Ended)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (View.Shown != LineCount)
      std::fprintf(stderr, "shown %zu records, not %d\n", View.Shown, LineCount);
    return double(Clock.nsecsElapsed()) / 1e6;
  }
  TConfigIni Settings;
  TFakePlatform Desktop;
  TView View;
  TTranslationPipeline Pipeline;
};

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tesseractocr::LimitOpenMPThreads(argv); // as korvex does: one OpenMP thread
  QApplication App(argc, argv);
  int Runs = 5;
  for (int I = 1; I + 1 < argc; ++I)
    if (std::strcmp(argv[I], "--runs") == 0)
      Runs = std::max(1, std::atoi(argv[I + 1]));

  std::vector<QString> Lines;
  for (int I = 0; I < LineCount; ++I)
    Lines.push_back(QStringLiteral("Line %1 tells of the river and the garden near here.").arg(I + 1));

  bool Enhance = true;
  for (int I = 1; I < argc; ++I)
    if (std::strcmp(argv[I], "--plain") == 0)
      Enhance = false;
  std::printf("enhancement %s\n", Enhance ? "on" : "off (--plain)");
  for (const int AnswerMs : {300, 0}) {
    TLoopbackServer Server(
        [AnswerMs](const httplib::Request& Request, httplib::Response& Response) {
          std::this_thread::sleep_for(std::chrono::milliseconds(AnswerMs));
          const auto Text = nlohmann::json::parse(Request.body).at("q").get<std::string>();
          Response.set_content(nlohmann::json{{"translated_text", "T:" + Text}}.dump(), "application/json");
        },
        32);
    QTemporaryDir Dir;
    {
      TConfigIni Ini(Dir.filePath(QStringLiteral("Config.ini")));
      Ini.WriteString("Translation", "Server", Server.Url());
      Ini.WriteBool("OCR", "Enhance", Enhance);
    }
    TRig Watching(Dir.filePath(QStringLiteral("Config.ini")));
    TRig Whole(Dir.filePath(QStringLiteral("Config.ini")));
    std::vector<QString> Shown = Lines;
    Watching.Desktop.Screen = Page(Shown);
    Watching.Translate(true); // the first tick reads everything
    std::vector<double> Partial, Full;
    for (int Run = 0; Run < Runs; ++Run) {
      const int Line = (Run * 7) % LineCount;
      Shown[size_t(Line)] = QStringLiteral("Line changed %1 times, now reading otherwise.").arg(Run + 1);
      const QImage Changed = Page(Shown, Line);
      Watching.Desktop.Screen = Changed;
      Partial.push_back(Watching.Translate(true));
      Whole.Desktop.Screen = Changed;
      Full.push_back(Whole.Translate(false));
    }
    const double P = Median(Partial), F = Median(Full);
    std::printf("server answers in %3d ms: one line changed %7.1f ms, whole area %7.1f ms, ratio %.2f\n", AnswerMs, P,
                F, P / F);
  }
  return 0;
}
