// Word accuracy of recognition on rendered screen text with known truth
// (tests/support/ScreenTextPictures.h): for every class of picture, Korvex's
// Tesseract engine with enhancement on beside the bare library on the same
// pixels, at 9 px and above and at 8 px, with the stray words (none of the
// text's) each shows on top and the time per picture. Then the
// 800 x 200 four-line picture, enhancement on beside off. Deterministic.
//
// With --real: the corpus of real programs' screens instead (see
// bench/ocr/real-corpus), per kind of screen word recall and precision (as
// multisets) and the sum of per-screen median times, for enhancement on
// (within its time limit), on without a limit, off, and the bare library;
// then the screens where enhancement loses most against off.
//
//   build/bench/ocr/accuracy_bench [--seeds N] [--first-seed N] [--class NAME-PART] [--size PX]...
//                                  [--dump FOLDER] [--details]
//   build/bench/ocr/accuracy_bench --real [FOLDER] [--kind NAME] [--rounds N] [--details]
#include "ocr/TesseractEngine.h"
#include "ocr/tesseractocr.h"
#include "ocr/tesseractocr.utils.h"
#include "support/BareTesseract.h"
#include "support/RealScreens.h"
#include "support/ScreenTextPictures.h"
#include "support/TextImages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString RuntimeDir = QStringLiteral(KORVEX_RUNTIME_DIR);
// Pixel heights of the rendered text, each tried with every seed. Height 8 is tallied apart from 9
// to 16 in the per-class table. When --size is given, only listed heights that also appear here
// are ever rendered.
constexpr int Sizes[] = {8, 9, 10, 11, 12, 13, 14, 16};

// Running sums over pictures. The means divide by Pictures and give 0 for a tally that got no
// picture, e.g. the at-or-above-9 tallies when only --size 8 is asked.
struct TTally {
  double Accuracy = 0;
  int Pictures = 0, Stray = 0;
  double Milliseconds = 0;
  // Adds one picture's accuracy, stray count and time. Every picture weighs the same, whatever its
  // number of words.
  void Add(const TWordMatch& Match, double Ms) {
    Accuracy += Match.Accuracy();
    Stray += Match.Stray();
    Milliseconds += Ms;
    ++Pictures;
  }
  // Mean over pictures, not over words: pictures scoring 1.0 and 0.5 give 0.75 even if one has far
  // more words.
  double Mean() const { return Pictures ? Accuracy / Pictures : 0; }
  double StrayPerPicture() const { return Pictures ? double(Stray) / Pictures : 0; }
  double Time() const { return Pictures ? Milliseconds / Pictures : 0; }
};

// Record texts are joined with single spaces so the word matchers see one string; an empty list
// gives an empty string.
QString Joined(const TIteratorResultList& Records) {
  QStringList Texts;
  for (const TIteratorResult& Record : Records)
    Texts << Record.Text;
  return Texts.join(QLatin1Char(' '));
}

// Same joining for the bare library's lines, so both readers hand the matchers text of the same
// shape.
QString Joined(const std::vector<TBareLine>& Lines) {
  QStringList Texts;
  for (const TBareLine& Line : Lines)
    Texts << QString::fromStdString(Line.Text);
  return Texts.join(QLatin1Char(' '));
}

// Runs Work Runs times and returns the element at index size/2 of the sorted times. For 9 runs
// that is the fifth; for an even count it is the slower middle one, e.g. 2 runs give the slower.
// Runs must be at least 1, or Times is empty and the indexing is undefined; callers pass 9, 3, or
// --rounds clamped to 1 or more.
double MedianMilliseconds(int Runs, const std::function<void()>& Work) {
  std::vector<double> Times;
  for (int I = 0; I < Runs; ++I) {
    QElapsedTimer Timer;
    Timer.start();
    Work();
    Times.push_back(Timer.nsecsElapsed() / 1e6);
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

// Every picture of the enhancement of Image read alone: its time, what
// Measure says of its text, its score, and the text.
// Every picture is saved as DumpStem-<method>-x<scale>.png when DumpStem
// is given.
void PrintEveryPicture(TTesseractEngine& Engine, const QImage& Image,
                       const std::function<QString(const QString&)>& Measure, const QString& DumpStem = {}) {
  // This timer covers only EnhanceForRecognition, so the analysis time is reported apart from each
  // picture's recognition time below.
  QElapsedTimer AnalysisTimer;
  AnalysisTimer.start();
  const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Image);
  std::printf("        the enhancer's analysis: %.0f ms\n", AnalysisTimer.nsecsElapsed() / 1e6);
  for (const TEnhancedPicture& Enhanced : Pictures) {
    QElapsedTimer PictureTimer;
    PictureTimer.start();
    const QImage Picture = Enhanced.Image();
    // Each run of non-word characters in the method name becomes one hyphen, so the name can go
    // into a file name.
    if (!DumpStem.isEmpty())
      Picture.save(QStringLiteral("%1-%2-x%3.png")
                       .arg(DumpStem, QString::fromLatin1(Enhanced.Method).replace(QRegularExpression("\\W+"), "-"))
                       .arg(Enhanced.Scale));
    // A recognition that yields nothing counts as an empty TRecognition, so its text is empty and
    // its score is that of an empty result.
    const TRecognition Recognition = Engine.RecognizePicture(Picture).value_or(TRecognition());
    const QString Text = Joined(Recognition.Records);
    // The text is shown with whitespace collapsed and cut to 300 characters. Measure gets the full
    // text.
    std::printf("        %-11s x%d: %s score %6.1f %6.0f ms | %s\n", Enhanced.Method, Enhanced.Scale,
                qPrintable(Measure(Text)), RecognitionScore(Recognition), PictureTimer.nsecsElapsed() / 1e6,
                qPrintable(Text.simplified().left(300)));
  }
}

// The ways of reading a screen the real corpus compares.
enum TReading { LimitedOn, UnlimitedOn, Off, BareLibrary, ReadingCount };
// Indexed by TReading, so the order must match the enum's.
const char* const ReadingNames[ReadingCount] = {"on", "on, no limit", "off", "bare"};

// One slot per reading. Under --fast the UnlimitedOn slot keeps its defaults: zero milliseconds,
// default word bags, empty text.
struct TScreenResult {
  std::array<TWordBags, ReadingCount> Bags;
  std::array<double, ReadingCount> Milliseconds{};
  std::array<QString, ReadingCount> Texts;
};

// Returns 1 when no screen survives loading and the kind filter, else 0. Every screen is read by
// every reading, then per-kind totals and the worst losses are printed.
int RunRealScreens(TTesseractEngine& Engine, TBareTesseract& Bare, const QString& Folder, const QString& KindFilter,
                   int Rounds, bool Details, bool Fast, const QString& DumpFolder) {
  // Loaded is fixed at the loaded count, so strips appended by the loop are not themselves
  // stripped again. Indexing is used instead of a reference because push_back may move the
  // elements.
  std::vector<TRealScreen> Screens = LoadRealScreens(Folder);
  for (size_t I = 0, Loaded = Screens.size(); I < Loaded; ++I)
    if (Screens[I].Kind == QLatin1String("subtitle"))
      Screens.push_back(SubtitleStrip(Screens[I]));
  // The kind filter runs after the strips are added, so each strip is kept or dropped by its own
  // Kind.
  std::erase_if(Screens, [&](const TRealScreen& S) { return !KindFilter.isEmpty() && S.Kind != KindFilter; });
  if (Screens.empty()) {
    std::fprintf(stderr, "accuracy_bench: no screens with truth under %s\n", qPrintable(Folder));
    return 1;
  }
  // The engine is shared by all readings and keeps its settings between calls, so each case must
  // set everything it relies on before RecognizeLines. Off only turns enhancement off and leaves
  // the time setting of an earlier reading.
  auto Read = [&](TReading Reading, const QImage& Image) {
    switch (Reading) {
    // The bare library is given the picture as RGBA8888. This conversion falls inside the timed
    // work, unlike in the synthetic run.
    case BareLibrary: return Joined(Bare.Recognize(Image.convertToFormat(QImage::Format_RGBA8888)));
    case Off: Engine.SetEnhance(false); break;
    case LimitedOn:
      Engine.SetEnhance(true);
      Engine.SetEnhancementTime(TEnhancementTime());
      break;
    case UnlimitedOn:
      Engine.SetEnhance(true);
      Engine.SetEnhancementTime({1.5, {}, false});
      break;
    case ReadingCount: break;
    }
    return Joined(Engine.RecognizeLines(Image));
  };
  std::printf("Real programs' screens under %s, median of %d round(s) per screen\n", qPrintable(Folder), Rounds);
  // Holds pointers into Screens, which stay valid because Screens is not resized after this point.
  // The map orders the table's rows by kind name.
  std::map<QString, std::vector<const TRealScreen*>> ByKind;
  std::vector<TScreenResult> Results(Screens.size());
  for (size_t I = 0; I < Screens.size(); ++I) {
    const TRealScreen& Screen = Screens[I];
    ByKind[Screen.Kind].push_back(&Screen);
    TScreenResult& Result = Results[I];
    for (int R = 0; R < ReadingCount; ++R) {
      const TReading Reading = TReading(R);
      if (Fast && Reading == UnlimitedOn)
        continue;
      Result.Milliseconds[size_t(R)] =
          MedianMilliseconds(Rounds, [&] { Result.Texts[size_t(R)] = Read(Reading, Screen.Image); });
      // Matching runs outside the timed lambda, so its cost is not in the milliseconds.
      Result.Bags[size_t(R)] = MatchWordBags(Screen.Truth, Result.Texts[size_t(R)]);
    }
    if (Details) {
      std::printf("  %s/%s:", qPrintable(Screen.Kind), qPrintable(Screen.Name));
      for (int R = 0; R < ReadingCount; ++R)
        if (!Fast || R != UnlimitedOn)
          std::printf("  %s %.2f/%.2f %.0f ms", ReadingNames[R], Result.Bags[size_t(R)].Recall(),
                      Result.Bags[size_t(R)].Precision(), Result.Milliseconds[size_t(R)]);
      std::printf("\n");
      PrintEveryPicture(
          Engine, Screen.Image,
          [&](const QString& Text) {
            const TWordBags Bags = MatchWordBags(Screen.Truth, Text);
            return QStringLiteral("R/P %1/%2").arg(Bags.Recall(), 0, 'f', 2).arg(Bags.Precision(), 0, 'f', 2);
          },
          DumpFolder.isEmpty() ? QString()
                               : DumpFolder + QLatin1Char('/') + Screen.Kind + QLatin1Char('-') + Screen.Name);
    }
    // Flushed per screen so progress shows when the output is piped.
    std::fflush(stdout);
  }

  std::printf("\n%-10s %7s", "kind", "screens");
  for (const char* Name : ReadingNames)
    std::printf(" | %-23s", (std::string(Name) + ": R / P / ms").c_str());
  std::printf(" | on/off time (median ratio)\n");
  for (const auto& [Kind, Members] : ByKind) {
    std::array<TWordBags, ReadingCount> Sum{};
    std::array<double, ReadingCount> Ms{};
    std::vector<double> Ratios;
    for (const TRealScreen* Screen : Members) {
      // ByKind stores pointers into Screens, and Results runs parallel to it, so a pointer
      // difference recovers the index.
      const TScreenResult& Result = Results[size_t(Screen - Screens.data())];
      for (size_t R = 0; R < ReadingCount; ++R) {
        // Raw counts are summed, so a kind's recall and precision pool its words. A screen
        // matching 10 of 10 words and one matching 0 of 90 give 0.10, not 0.5.
        Sum[R].Matched += Result.Bags[R].Matched;
        Sum[R].TruthWords += Result.Bags[R].TruthWords;
        Sum[R].RecognisedWords += Result.Bags[R].RecognisedWords;
        Ms[R] += Result.Milliseconds[R];
      }
      // Off times below 0.001 ms are floored to that, so a zero time cannot divide by zero.
      Ratios.push_back(Result.Milliseconds[LimitedOn] / std::max(Result.Milliseconds[Off], 0.001));
    }
    std::sort(Ratios.begin(), Ratios.end());
    std::printf("%-10s %7zu", qPrintable(Kind), Members.size());
    for (size_t R = 0; R < ReadingCount; ++R)
      if (Fast && R == UnlimitedOn)
        std::printf(" | %-23s", "(not read)");
      else
        std::printf(" | %.2f / %.2f / %8.0f", Sum[R].Recall(), Sum[R].Precision(), Ms[R]);
    // Every kind has at least one member, so Ratios is never empty here. The middle element at
    // size/2 is shown, then the largest as worst.
    std::printf(" | %.2f (worst %.2f)\n", Ratios[Ratios.size() / 2], Ratios.back());
  }

  // Where enhancement within its limit loses most against reading as it is.
  std::vector<size_t> Order(Screens.size());
  for (size_t I = 0; I < Order.size(); ++I)
    Order[I] = I;
  // Positive when reading without enhancement scores higher F1 than with it.
  auto Loss = [&](size_t I) { return Results[I].Bags[Off].F1() - Results[I].Bags[LimitedOn].F1(); };
  // Sorted from largest loss down. std::sort is not stable, so screens with equal loss come in no
  // fixed order.
  std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Loss(A) > Loss(B); });
  std::printf("\nThe five screens where enhancement (on) loses most F1 against off:\n");
  // Prints at most five, fewer when fewer screens were read.
  for (size_t K = 0; K < std::min<size_t>(5, Order.size()); ++K) {
    const size_t I = Order[K];
    std::printf("  %-32s F1 on %.2f off %.2f (loss %+.2f), time on/off %.0f / %.0f ms\n",
                qPrintable(Screens[I].Kind + QLatin1Char('/') + Screens[I].Name), Results[I].Bags[LimitedOn].F1(),
                Results[I].Bags[Off].F1(), Loss(I), Results[I].Milliseconds[LimitedOn], Results[I].Milliseconds[Off]);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  tesseractocr::LimitOpenMPThreads(argv);
  // The offscreen platform is chosen only when QT_QPA_PLATFORM is unset entirely, so it runs
  // without a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);

  int Seeds = 4, FirstSeed = 0, Rounds = 1;
  QString ClassFilter, DumpFolder, RealFolder, KindFilter;
  bool Details = false, Real = false, Fast = false;
  std::vector<int> OnlySizes; // every size when empty
  for (int I = 1; I < argc; ++I) {
    // An option that needs a value takes it only when another argument follows. Otherwise it falls
    // through to the usage message and exit code 2. A non-numeric count parses as 0 and is clamped
    // to 1 for --seeds and --rounds.
    if (!std::strcmp(argv[I], "--seeds") && I + 1 < argc)
      Seeds = std::max(1, std::atoi(argv[++I]));
    else if (!std::strcmp(argv[I], "--first-seed") && I + 1 < argc)
      FirstSeed = std::max(0, std::atoi(argv[++I]));
    else if (!std::strcmp(argv[I], "--class") && I + 1 < argc)
      ClassFilter = QString::fromLocal8Bit(argv[++I]);
    else if (!std::strcmp(argv[I], "--dump") && I + 1 < argc)
      DumpFolder = QString::fromLocal8Bit(argv[++I]);
    else if (!std::strcmp(argv[I], "--size") && I + 1 < argc)
      OnlySizes.push_back(std::atoi(argv[++I]));
    else if (!std::strcmp(argv[I], "--details"))
      Details = true;
    else if (!std::strcmp(argv[I], "--real")) {
      Real = true;
      // The folder after --real is optional and is taken only when the next argument does not
      // begin with '-'.
      if (I + 1 < argc && argv[I + 1][0] != '-')
        RealFolder = QString::fromLocal8Bit(argv[++I]);
    } else if (!std::strcmp(argv[I], "--kind") && I + 1 < argc)
      KindFilter = QString::fromLocal8Bit(argv[++I]);
    else if (!std::strcmp(argv[I], "--fast"))
      Fast = true;
    else if (!std::strcmp(argv[I], "--rounds") && I + 1 < argc)
      Rounds = std::max(1, std::atoi(argv[++I]));
    else {
      std::fprintf(
          stderr,
          "usage: accuracy_bench [--seeds N] [--first-seed N] [--class NAME-PART] [--size PX]... [--dump FOLDER] "
          "[--details]\n       accuracy_bench --real [FOLDER] [--kind NAME] [--rounds N] [--fast] [--details [--dump "
          "FOLDER]]\n");
      return 2;
    }
  }

  std::unique_ptr<TTesseractEngine> Engine;
  try {
    // A construction failure that throws std::exception is reported below and exits with 1, as
    // does failing to load the English trained data.
    auto Tesseract = std::make_unique<TTesseractOCR5>(RuntimeDir + "/Tesseract/");
    if (!Tesseract->Initialize(RuntimeDir + "/tessdata/", "eng")) {
      std::fprintf(stderr, "accuracy_bench: cannot load the trained data from %s/tessdata/\n", qPrintable(RuntimeDir));
      return 1;
    }
    Engine = std::make_unique<TTesseractEngine>(std::move(Tesseract));
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "accuracy_bench: %s\n", Error.what());
    return 1;
  }
  TBareTesseract Bare;
  // The bare library's failure to initialise also exits with 1, without a message from this
  // function.
  if (!Bare.Init(RuntimeDir + "/tessdata/"))
    return 1;
  // Created up front, parents included, so every later save into it has a folder.
  if (!DumpFolder.isEmpty())
    QDir().mkpath(DumpFolder);
  // The real corpus returns before the synthetic tables, so --seeds, --first-seed, --class and
  // --size have no effect with --real.
  if (Real)
    return RunRealScreens(*Engine, Bare,
                          RealFolder.isEmpty() ? QStringLiteral(KORVEX_SOURCE_DIR "/bench/ocr/real-corpus/screens")
                                               : RealFolder,
                          KindFilter, Rounds, Details, Fast, DumpFolder);

  std::printf("Word accuracy per class (%d pictures per size, sizes 8-16 px, fonts %s)\n", Seeds,
              qPrintable(ScreenTextFonts().join(QStringLiteral(", "))));
  std::printf("Stray: words per picture that are none of the text's (>= 9 px)\n");
  std::printf("%-28s  %8s %8s  %8s %8s  %7s %7s  %9s %9s\n", "", ">=9px", "", "8px", "", "stray", "", "ms/picture", "");
  std::printf("%-28s  %8s %8s  %8s %8s  %7s %7s  %9s %9s\n", "class", "Korvex", "bare", "Korvex", "bare", "Korvex",
              "bare", "Korvex", "bare");
  TTally AllKorvex, AllBare;
  for (TScreenTextClass Class : AllScreenTextClasses) {
    const QString Name = QString::fromLatin1(ScreenTextClassName(Class));
    // The class filter is a case-insensitive substring of the class name.
    if (!ClassFilter.isEmpty() && !Name.contains(ClassFilter, Qt::CaseInsensitive))
      continue;
    TTally Korvex9, Bare9, Korvex8, Bare8;
    for (int Size : Sizes)
      for (int Seed = FirstSeed; Seed < FirstSeed + Seeds; ++Seed) {
        // The size filter is checked inside the seed loop, so an excluded size still iterates its
        // seeds but renders nothing.
        if (!OnlySizes.empty() && std::find(OnlySizes.begin(), OnlySizes.end(), Size) == OnlySizes.end())
          continue;
        const TScreenTextPicture Picture = RenderScreenText(Class, Size, uint64_t(Seed), Seed);
        // The conversion for the bare library happens before the timer starts. The engine gets the
        // picture as rendered.
        const QImage Rgba = Picture.Image.convertToFormat(QImage::Format_RGBA8888);
        QElapsedTimer Timer;
        Timer.start();
        const QString BareText = Joined(Bare.Recognize(Rgba));
        const double BareMs = Timer.nsecsElapsed() / 1e6;
        Timer.restart();
        // Set for every picture so each is read with enhancement whatever the engine's state
        // before.
        Engine->SetEnhance(true);
        const QString KorvexText = Joined(Engine->RecognizeLines(Picture.Image));
        const double KorvexMs = Timer.nsecsElapsed() / 1e6;
        const TWordMatch BareMatch = MatchWords(Picture.Lines, BareText);
        const TWordMatch KorvexMatch = MatchWords(Picture.Lines, KorvexText);
        const double BareAccuracy = BareMatch.Accuracy(), KorvexAccuracy = KorvexMatch.Accuracy();
        (Size >= 9 ? Bare9 : Bare8).Add(BareMatch, BareMs);
        (Size >= 9 ? Korvex9 : Korvex8).Add(KorvexMatch, KorvexMs);
        // The all-pictures tallies take every size, 8 px included, unlike the per-class stray
        // column, which counts 9 px and up only.
        AllBare.Add(BareMatch, BareMs);
        AllKorvex.Add(KorvexMatch, KorvexMs);
        if (Details) {
          std::printf("    %2d px seed %d: Korvex %.2f bare %.2f | %s | %s\n", Size, Seed, KorvexAccuracy, BareAccuracy,
                      qPrintable(KorvexText.simplified()), qPrintable(BareText.simplified()));
          PrintEveryPicture(*Engine, Picture.Image, [&](const QString& Text) {
            return QStringLiteral("accuracy %1").arg(WordAccuracy(Picture.Lines, Text), 0, 'f', 2);
          });
        }
        if (!DumpFolder.isEmpty()) {
          const QString Stem =
              QStringLiteral("%1/%2-%3px-%4")
                  .arg(DumpFolder, QString::number(int(Class)), QString::number(Size), QString::number(Seed));
          Picture.Image.save(Stem + QStringLiteral(".png"));
          for (const TEnhancedPicture& Enhanced : EnhanceForRecognition(Picture.Image))
            Enhanced.Image().save(Stem + QStringLiteral("-%1.png").arg(QLatin1String(Enhanced.Method)));
        }
      }
    // The per-class time pools the at-or-above-9 and 8 px tallies, weighting each picture equally.
    std::printf("%-28s  %8.2f %8.2f  %8.2f %8.2f  %7.1f %7.1f  %9.0f %9.0f\n", qPrintable(Name), Korvex9.Mean(),
                Bare9.Mean(), Korvex8.Mean(), Bare8.Mean(), Korvex9.StrayPerPicture(), Bare9.StrayPerPicture(),
                (Korvex9.Milliseconds + Korvex8.Milliseconds) / (Korvex9.Pictures + Korvex8.Pictures),
                (Bare9.Milliseconds + Bare8.Milliseconds) / (Bare9.Pictures + Bare8.Pictures));
    std::fflush(stdout);
  }
  // The 18-character blank spans the two 8 px columns. Accuracy, stray and time here cover every
  // size read.
  std::printf("%-28s  %8.2f %8.2f  %18s %7.1f %7.1f  %9.0f %9.0f\n", "all pictures", AllKorvex.Mean(), AllBare.Mean(),
              "", AllKorvex.StrayPerPicture(), AllBare.StrayPerPicture(), AllKorvex.Time(), AllBare.Time());

  // The four-line picture the other recognition benchmarks measure: plain
  // text, where enhancement must cost little.
  const QImage FourLines = FourLineBenchmarkPicture();
  // Sets the mode on every call, since the same engine alternates between on and off below.
  auto Recognise = [&](bool Enhance) {
    Engine->SetEnhance(Enhance);
    return Engine->RecognizeLines(FourLines);
  };
  // Checks that enhancement leaves the plain text's reading unchanged; "NO" is printed otherwise.
  const bool SameText = Joined(Recognise(true)) == Joined(Recognise(false));
  constexpr int Runs = 9;
  double On = 0, Off = 0;
  for (int Round = 0; Round < 2; ++Round) { // alternated, so other load falls on both alike
    Off += MedianMilliseconds(Runs, [&] { Recognise(false); });
    On += MedianMilliseconds(Runs, [&] { Recognise(true); });
  }
  // Times only the enhancer's analysis of the picture, without any recognition.
  const double Analysis = MedianMilliseconds(Runs, [&] { EnhanceForRecognition(FourLines); });
  // On and Off each sum two medians, so halving gives their averages. The ratio is the same halved
  // or not.
  std::printf("\n800 x 200 four-line picture, median of %d runs: enhancement on %.1f ms, off %.1f ms, ratio %.2f "
              "(target <= 1.5); same text: %s; the enhancer's analysis alone %.1f ms\n",
              Runs, On / 2, Off / 2, On / Off, SameText ? "yes" : "NO", Analysis);
  QStringList ScreenLines;
  // Twenty-seven numbered lines of plain text.
  for (int I = 0; I < 27; ++I)
    ScreenLines << QStringLiteral("Line %1 of a full screen of plain text that Korvex reads at once").arg(I + 1);
  const QImage FullScreen = RenderTextLines(ScreenLines, 1920, 40, 20);
  std::printf("The enhancer's analysis of a 1920 x 1080 capture of plain text: %.1f ms\n",
              MedianMilliseconds(3, [&] { EnhanceForRecognition(FullScreen); }));
  return 0;
}
