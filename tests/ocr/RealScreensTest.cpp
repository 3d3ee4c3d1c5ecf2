// Enhanced recognition on a few screens of real programs (the corpus in
// bench/ocr/real-corpus): each kind keeps its floor of word recall and
// precision, and on no screen does enhancement read worse than the
// capture read as it is.
#include "TesseractTestSupport.h"

#include "ocr/TesseractEngine.h"
#include "ocr/tesseractocr.h"
#include "support/RealScreens.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString CorpusDir = QStringLiteral(KORVEX_SOURCE_DIR "/bench/ocr/real-corpus/screens");

QString Text(const TIteratorResultList& Records) {
  QStringList Texts;
  for (const TIteratorResult& Record : Records)
    Texts << Record.Text;
  return Texts.join(QLatin1Char(' '));
}

} // namespace

TEST(RealScreens, EachKindKeepsItsFloorAndEnhancementNeverReadsWorse) {
  auto Tesseract = std::make_unique<TTesseractOCR5>(RuntimeDir + "/Tesseract/");
  ASSERT_TRUE(Tesseract->Initialize(RuntimeDir + "/tessdata/", QStringLiteral("eng")));
  TTesseractEngine Engine(std::move(Tesseract));
  // What the pictures make of the screens, whatever this machine's speed:
  // the time limit is measured by bench/ocr/accuracy_bench --real.
  Engine.SetEnhancementTime({1.5, {}, false});

  struct TCase {
    const char* Kind;
    const char* Name;
    bool Strip; // only the subtitles' strip of the frame
    double Recall, Precision;
    bool FullHd = false; // the frame enlarged to a whole 1920 x 1080 screen
  };
  const TCase Cases[] = {
      {"terminal", "xterm-dejavu14-man-grep", false, 0.97, 0.97},
      {"page", "own-menu", false, 0.90, 0.88},
      {"dialog", "qt-save-changes", false, 0.93, 0.95},
      {"subtitle", "seeding-dejavu-bold20-shadow", false, 0.95, 0.90},
      {"subtitle", "picos-liberation-bold28-outline", true, 0.80, 0.90},
      {"subtitle", "picos-liberation-bold28-outline", false, 0.75, 0.75, true},
  };
  const std::vector<TRealScreen> Screens = LoadRealScreens(CorpusDir);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Kind) + "/" + Case.Name + (Case.Strip ? " (strip)" : ""));
    const auto Found = std::find_if(Screens.begin(), Screens.end(), [&](const TRealScreen& S) {
      return S.Kind == QLatin1String(Case.Kind) && S.Name == QLatin1String(Case.Name);
    });
    ASSERT_NE(Found, Screens.end());
    TRealScreen Screen = Case.Strip ? SubtitleStrip(*Found) : *Found;
    if (Case.FullHd)
      Screen.Image = Screen.Image.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Engine.SetEnhance(true);
    const TWordBags On = MatchWordBags(Screen.Truth, Text(Engine.RecognizeLines(Screen.Image)));
    Engine.SetEnhance(false);
    const TWordBags Off = MatchWordBags(Screen.Truth, Text(Engine.RecognizeLines(Screen.Image)));
    EXPECT_GE(On.Recall(), Case.Recall);
    EXPECT_GE(On.Precision(), Case.Precision);
    EXPECT_GE(On.F1(), Off.F1() - 0.02);
  }
}
