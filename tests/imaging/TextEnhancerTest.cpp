#include "imaging/TextEnhancer.h"
#include "imaging/EnhancedRecognition.h"
#include "support/ScreenTextPictures.h"
#include "support/TextImages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

// Every picture read, whatever the time: the fakes below answer at once.
const TEnhancementTime Unlimited{1.5, {}, false};

int Grey(const QImage& Image, int X, int Y) { return qGray(Image.pixel(X, Y)); }

TRecognizedWord Word(int Letters, float Confidence, bool InDictionary = false, const QString& Text = {},
                     TRect Box = {}) {
  return {Letters, Confidence, InDictionary, Text, Box};
}

// The share of dark pixels (grey below 128) of the picture inside Boxes
// (capture pixels) and outside them.
std::pair<double, double> DarkInsideAndOutside(const TEnhancedPicture& Picture, const std::vector<QRect>& Boxes) {
  const QImage Image = Picture.Image();
  double In = 0, Out = 0;
  int InCount = 0, OutCount = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QPoint Capture(X / Picture.Scale, Y / Picture.Scale);
      const bool Inside = std::any_of(Boxes.begin(), Boxes.end(), [&](const QRect& B) { return B.contains(Capture); });
      (Inside ? In : Out) += Grey(Image, X, Y) < 128;
      ++(Inside ? InCount : OutCount);
    }
  return {In / std::max(InCount, 1), Out / std::max(OutCount, 1)};
}

} // namespace

TEST(TextEnhancer, BoxesMapBackToTheCapturePixelsTheyCover) {
  struct TCase {
    int Scale;
    TRect Box, Capture;
  };
  const TCase Cases[] = {
      {1, {3, 4, 10, 12}, {3, 4, 10, 12}},
      {3, {3, 6, 9, 12}, {1, 2, 3, 4}},     // whole enlarged pixels
      {3, {4, 7, 10, 13}, {1, 2, 4, 5}},    // parts of pixels count whole, outwards
      {4, {-5, -4, -1, 0}, {-2, -1, 0, 0}}, // left of or above the capture
  };
  for (const TCase& Case : Cases) {
    TEnhancedPicture Picture;
    Picture.Scale = Case.Scale;
    EXPECT_EQ(Picture.ToCapture(Case.Box), Case.Capture) << "scale " << Case.Scale;
  }
}

TEST(TextEnhancer, APlainCaptureComesBackAloneAndUntouched) {
  for (const QImage& Plain : {FourLineBenchmarkPicture(), RenderScreenText(TScreenTextClass::CleanLight, 24, 1).Image,
                              RenderScreenText(TScreenTextClass::DarkMode, 24, 2).Image}) {
    const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Plain);
    ASSERT_EQ(Pictures.size(), 1u);
    EXPECT_EQ(Pictures[0].Scale, 1);
    EXPECT_EQ(Pictures[0].Image(), Plain);
  }
}

TEST(TextEnhancer, HardCapturesBecomeDarkTextOnWhiteEnlargedByAWholeFactor) {
  for (TScreenTextClass Class :
       {TScreenTextClass::DarkMode, TScreenTextClass::LightGradient, TScreenTextClass::OutlinedSubtitle,
        TScreenTextClass::YellowOnTexture, TScreenTextClass::FaintGrey}) {
    SCOPED_TRACE(ScreenTextClassName(Class));
    const TScreenTextPicture Sample = RenderScreenText(Class, 11, 3);
    const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Sample.Image);
    ASSERT_GE(Pictures.size(), 2u);
    EXPECT_GE(Pictures.front().Scale, 2); // 11 px text is small for Tesseract
    // Some enlarged picture shows ink inside the text's boxes and far less
    // anywhere else (a busy scene leaves a little).
    bool DarkOnWhite = false;
    for (const TEnhancedPicture& Picture : Pictures) {
      if (Picture.Scale == 1)
        continue;
      EXPECT_EQ(Picture.Image().size(), Sample.Image.size() * Picture.Scale);
      const auto [Inside, Outside] = DarkInsideAndOutside(Picture, Sample.LineBoxes);
      DarkOnWhite = DarkOnWhite || (Inside > 0.08 && Outside < Inside / 5);
    }
    EXPECT_TRUE(DarkOnWhite);
    // The capture itself stays among the pictures, untouched, as the fallback.
    EXPECT_TRUE(std::any_of(Pictures.begin(), Pictures.end(),
                            [&](const TEnhancedPicture& P) { return P.Scale == 1 && P.Image() == Sample.Image; }));
  }
}

// Text drawn without anti-aliasing reads best enlarged only twice, its steps
// softened; a drop shadow is taken out, but an outline is no shadow.
TEST(TextEnhancer, HardEdgesAreSoftenedAndOnlyADropShadowIsTakenOut) {
  struct TCase {
    TScreenTextClass Class;
    bool HardEdged;
    bool Unshadowed;
  };
  for (const TCase& Case :
       {TCase{TScreenTextClass::Aliased, true, false}, TCase{TScreenTextClass::ShadowedSubtitle, false, true},
        TCase{TScreenTextClass::OutlinedSubtitle, false, false}}) {
    SCOPED_TRACE(ScreenTextClassName(Case.Class));
    const TScreenTextPicture Sample = RenderScreenText(Case.Class, 13, 2, 0);
    const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Sample.Image);
    ASSERT_GE(Pictures.size(), 2u);
    // 13 px text is enlarged three or four times, unless its edges are hard.
    if (Case.HardEdged)
      EXPECT_EQ(Pictures.front().Scale, 2);
    else
      EXPECT_GT(Pictures.front().Scale, 2);
    const auto Unshadowed = std::find_if(Pictures.begin(), Pictures.end(), [](const TEnhancedPicture& P) {
      return std::string_view(P.Method) == "unshadowed";
    });
    ASSERT_EQ(Unshadowed != Pictures.end(), Case.Unshadowed);
    if (Case.Unshadowed) {
      const auto [Inside, Outside] = DarkInsideAndOutside(*Unshadowed, Sample.LineBoxes);
      EXPECT_GT(Inside, 0.08);
      EXPECT_LT(Outside, Inside / 5);
    }
  }
  // Softened: the enlarged hard edges have grey steps between ink and paper.
  const QImage Soft =
      EnhanceForRecognition(RenderScreenText(TScreenTextClass::Aliased, 13, 2, 0).Image).front().Image();
  int Between = 0;
  for (int Y = 0; Y < Soft.height(); ++Y)
    for (int X = 0; X < Soft.width(); ++X)
      Between += Grey(Soft, X, Y) > 60 && Grey(Soft, X, Y) < 200;
  EXPECT_GT(Between, 100);
}

// Recognition time grows with the pixels read: a full screen of small text
// is never enlarged, and one beyond 1920 x 1200 is read only as it is and
// once enhanced.
TEST(TextEnhancer, AFullScreenIsNeitherEnlargedNorBeyondItsSizeReadInAlternatives) {
  const TScreenTextPicture Tile = RenderScreenText(TScreenTextClass::DarkGradient, 11, 6);
  ASSERT_GT(EnhanceForRecognition(Tile.Image).front().Scale, 1);
  const auto Tiled = [&](int Width, int Height) {
    QImage Screen(Width, Height, QImage::Format_RGB32);
    QPainter Canvas(&Screen);
    for (int Y = 0; Y < Screen.height(); Y += Tile.Image.height())
      for (int X = 0; X < Screen.width(); X += Tile.Image.width())
        Canvas.drawImage(X, Y, Tile.Image);
    return Screen;
  };
  const std::vector<TEnhancedPicture> FullHd = EnhanceForRecognition(Tiled(1920, 1080));
  ASSERT_GT(FullHd.size(), 2u);
  for (const TEnhancedPicture& Picture : FullHd)
    EXPECT_EQ(Picture.Scale, 1) << Picture.Method;

  const QImage Large = Tiled(2560, 1440);
  const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Large);
  ASSERT_EQ(Pictures.size(), 2u);
  EXPECT_EQ(Pictures[0].Scale, 1);
  EXPECT_EQ(Pictures[1].Image(), Large);
}

TEST(TextEnhancer, OddPicturesGiveADefinedAnswer) {
  EXPECT_TRUE(EnhanceForRecognition(QImage()).empty());
  EXPECT_TRUE(EnhanceForRecognition(QImage(0, 7, QImage::Format_RGB32)).empty());
  QImage Flat(300, 40, QImage::Format_RGB32);
  Flat.fill(qRgb(90, 120, 30));
  QImage Tiny(1, 1, QImage::Format_Mono);
  Tiny.fill(0);
  QImage Indexed(64, 3, QImage::Format_Indexed8);
  Indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 64; ++X)
      Indexed.setPixel(X, Y, (X / 3 + Y) % 2);
  for (const QImage& Odd : {Flat, Tiny, Indexed}) {
    const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Odd);
    ASSERT_FALSE(Pictures.empty());
    for (const TEnhancedPicture& Picture : Pictures)
      EXPECT_EQ(Picture.Image().size(), Odd.size() * Picture.Scale);
  }
}

// A recogniser that finds one line wherever the picture is darkest, and is as
// sure of it as the script says for pictures of that scale.
TEST(EnhancedRecognition, KeepsTheSurestPictureAndMapsItsBoxesBack) {
  const TScreenTextPicture Sample = RenderScreenText(TScreenTextClass::LightGradient, 10, 4);
  const std::vector<TEnhancedPicture> Pictures = EnhanceForRecognition(Sample.Image);
  ASSERT_GE(Pictures.size(), 2u);
  const int Scale = Pictures.front().Scale;
  ASSERT_GT(Scale, 1);

  struct TCase {
    float EnlargedConfidence, OriginalConfidence;
    bool EnlargedWins;
  };
  for (const TCase& Case : {TCase{80, 60, true}, TCase{40, 70, false}}) {
    int Calls = 0;
    auto Recognize = [&](const QImage& Picture, TDeadline) -> std::optional<TRecognition> {
      ++Calls;
      const bool Enlarged = Picture.size() != Sample.Image.size();
      const int S = Enlarged ? Scale : 1;
      TRecognition R;
      const QString Text = Enlarged ? "big" : "small";
      R.Records = {{7 * S + 1, 5 * S, 20 * S - 1, 9 * S + 1, Text, 1, 0, 99}};
      R.Words = {Word(5, Enlarged ? Case.EnlargedConfidence : Case.OriginalConfidence, true, Text,
                      {7 * S + 1, 5 * S, 20 * S - 1, 9 * S + 1})};
      return R;
    };
    const TIteratorResultList Records = RecognizeEnhanced(Sample.Image, Recognize, Unlimited);
    EXPECT_EQ(Calls, int(Pictures.size())); // none read confidently: every picture is tried
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].Text, Case.EnlargedWins ? "big" : "small");
    EXPECT_EQ((TRect{Records[0].Left, Records[0].Top, Records[0].Right, Records[0].Bottom}),
              (Case.EnlargedWins ? TRect{7, 5, 20, 10} : TRect{8, 5, 19, 10}));
    EXPECT_EQ(Records[0].FFontSize, FontSizeForHeight(5));
  }
}

TEST(EnhancedRecognition, AConfidentReadingEndsTheSearchAndAPlainCaptureIsReadOnceAsItIs) {
  const TScreenTextPicture Hard = RenderScreenText(TScreenTextClass::OutlinedSubtitle, 12, 5);
  std::vector<QImage> Seen;
  auto Sure = [&](const QImage& Picture, TDeadline) {
    Seen.push_back(Picture);
    TRecognition R;
    R.Words = {Word(6, 95.f, true, QStringLiteral("Garden"))};
    return std::optional(R);
  };
  RecognizeEnhanced(Hard.Image, Sure, Unlimited);
  // The capture, read while the analysis runs, and the best guess; the
  // confident reading ends the search there.
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0], Hard.Image);
  EXPECT_NE(Seen[1], Hard.Image);

  Seen.clear();
  const QImage Plain = FourLineBenchmarkPicture();
  RecognizeEnhanced(Plain, Sure, Unlimited);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], Plain);
}

// A word of the recogniser's language outweighs a surer reading that is
// not one: at small sizes Tesseract can be surer of "Frogress" on one
// picture than of "Progress" on another.
TEST(EnhancedRecognition, AWordOfTheLanguageOutweighsASurerMisreading) {
  const std::vector<std::vector<TRecognizedWord>> Readings = {{Word(8, 90.f)}, {Word(8, 75.f, true)}};
  const std::optional<TChosenPicture> Chosen =
      ChooseRecognizedPicture(Readings.size(), [&](size_t Index, TDeadline) { return std::optional(Readings[Index]); });
  ASSERT_TRUE(Chosen);
  EXPECT_EQ(Chosen->Index, 1u);
  EXPECT_GT(RecognitionScore({{}, Readings[1]}), RecognitionScore({{}, Readings[0]}));
}

// A recognition given up (cancelled) on one picture ends the choice at once:
// no further picture is read and none is chosen.
TEST(EnhancedRecognition, AGivenUpRecognitionStopsTheChoiceAtOnce) {
  const std::vector<TRecognizedWord> Unsure = {Word(5, 40.f)};
  struct TCase {
    size_t GivenUpAt; // past the end: never
    std::optional<size_t> Chosen;
    size_t Reads;
  };
  for (const TCase& Case : {TCase{0, std::nullopt, 1}, TCase{1, std::nullopt, 2}, TCase{9, 0u, 4}}) {
    SCOPED_TRACE(testing::Message() << "given up at " << Case.GivenUpAt);
    size_t Reads = 0;
    const std::optional<TChosenPicture> Chosen =
        ChooseRecognizedPicture(4, [&](size_t Index, TDeadline) -> std::optional<std::vector<TRecognizedWord>> {
          ++Reads;
          if (Index == Case.GivenUpAt)
            return std::nullopt;
          return Unsure;
        });
    EXPECT_EQ(Chosen ? std::optional(Chosen->Index) : std::nullopt, Case.Chosen);
    EXPECT_EQ(Reads, Case.Reads);
  }
}

// The capture is read while another thread works out the pictures and
// reads the best guess: the pictures are those of the analysis alone; the
// best guess counts as read when its reader finished in time, and is
// stopped when the time is up; a failed read of the capture comes out as
// it was thrown, after the other side has let go of the capture.
TEST(EnhancedRecognition, TheCaptureIsReadBesideTheBestGuess) {
  using namespace std::chrono_literals;
  const TScreenTextPicture Hard = RenderScreenText(TScreenTextClass::OutlinedSubtitle, 12, 5);
  const std::vector<TEnhancedPicture> Alone = EnhanceForRecognition(Hard.Image);
  const auto CaptureAt = std::find_if(Alone.begin(), Alone.end(), [](const auto& P) { return P.IsCapture(); });
  ASSERT_TRUE(CaptureAt > Alone.begin() && CaptureAt < Alone.end());
  const size_t CaptureIndex = size_t(CaptureAt - Alone.begin());
  // No time at all beyond the capture's reading.
  const TEnhancementTime NoTime{1.0, {}, true};
  auto WaitForStop = [](const TEnhancedPicture&, const std::atomic<bool>& Stop) {
    for (int I = 0; I < 1000 && !Stop; ++I)
      std::this_thread::sleep_for(10ms);
    return false;
  };
  struct TCase {
    const char* Name;
    TBestGuessReader Reader;
    std::vector<size_t> ReadAlready;
  };
  const TCase Cases[] = {
      {"no reader", {}, {CaptureIndex}},
      {"read in time",
       [](const TEnhancedPicture& P, const std::atomic<bool>&) { return !P.IsCapture(); },
       {CaptureIndex, 0}},
      {"stopped", WaitForStop, {CaptureIndex}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    int Reads = 0;
    const TSideBySide Read = ReadSideBySide(
        Hard.Image, [&] { ++Reads; }, Case.Reader, Case.Reader ? NoTime : TEnhancementTime{1.5, {}, false});
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(Read.Budget.ReadAlready, Case.ReadAlready);
    ASSERT_EQ(Read.Pictures.size(), Alone.size());
    for (size_t I = 0; I < Alone.size(); ++I) {
      EXPECT_EQ(Read.Pictures[I].Image(), Alone[I].Image());
      EXPECT_EQ(Read.Pictures[I].Scale, Alone[I].Scale);
    }
  }

  std::optional<QImage> Capture = Hard.Image.copy();
  EXPECT_THROW(ReadSideBySide(
                   *Capture, [] { throw std::runtime_error("SetImage invalid"); }, WaitForStop, TEnhancementTime()),
               std::runtime_error);
  Capture.reset(); // freed while nothing reads it any more
}

// The deadline ends the choice with the best reading so far. The capture,
// read already, is weighed first and asked for without a deadline; a
// recognition the deadline cuts off ends the choice rather than giving it
// up, while one given up before the deadline still ends it with none.
TEST(EnhancedRecognition, TheDeadlineEndsTheChoiceWithTheBestReadingSoFar) {
  using namespace std::chrono_literals;
  const std::vector<std::vector<TRecognizedWord>> Readings = {
      {Word(5, 40.f)}, {Word(5, 60.f)}, {Word(5, 80.f)}, {Word(5, 90.f)}};
  constexpr size_t Capture = 1;
  enum class TEnd { Answers, CutOffByTheDeadline, GivesUp };
  struct TCase {
    const char* Name;
    TRecognitionClock::duration FromNow; // the deadline
    size_t Picture;                      // whose recognition ends as End says
    TEnd End;
    std::optional<size_t> Chosen;
    std::vector<size_t> Reads;
  };
  const TCase Cases[] = {
      {"deadline passed", -1s, 0, TEnd::Answers, Capture, {Capture}},
      {"cut off on the third", 50ms, 2, TEnd::CutOffByTheDeadline, Capture, {Capture, 0, 2}},
      {"cut off on the fourth", 50ms, 3, TEnd::CutOffByTheDeadline, 2u, {Capture, 0, 2, 3}},
      {"given up in time", 1h, 2, TEnd::GivesUp, std::nullopt, {Capture, 0, 2}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TChoiceBudget Budget{{Capture}, TRecognitionClock::now() + Case.FromNow};
    std::vector<size_t> Reads;
    const std::optional<TChosenPicture> Chosen = ChooseRecognizedPicture(
        Readings.size(),
        [&](size_t Index, TDeadline Deadline) -> std::optional<std::vector<TRecognizedWord>> {
          Reads.push_back(Index);
          EXPECT_EQ(Deadline, Index == Capture ? TDeadline() : Budget.Deadline);
          if (Index == Case.Picture && Case.End == TEnd::CutOffByTheDeadline) {
            std::this_thread::sleep_until(*Deadline + 1ms);
            return std::nullopt;
          }
          if (Index == Case.Picture && Case.End == TEnd::GivesUp)
            return std::nullopt;
          return Readings[Index];
        },
        Budget);
    EXPECT_EQ(Chosen ? std::optional(Chosen->Index) : std::nullopt, Case.Chosen);
    EXPECT_EQ(Reads, Case.Reads);
  }
}
