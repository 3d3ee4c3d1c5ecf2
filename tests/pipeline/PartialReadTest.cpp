/*
 * Checks the partial re-read of a page that has changed since it was last read. ChangedBands
 * compares two images row by row and returns the bands of rows that differ. StripsToReread widens
 * those bands to the whole lines of the earlier read, or returns nullopt to mean the whole area
 * must be read. The last test renders pages with TextPage and reads them with the real Tesseract
 * engine. It checks that RecognizeWith given a TPartialRead yields exactly what it yields with
 * none.
 */
#include "pipeline/PartialRead.h"
#include "ocr/TesseractEngine.h"
#include "ocr/tesseractocr.h"
#include "pipeline/TranslationJob.h"
#include "support/TextImages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "../ocr/TesseractTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Shift moves all the text down by that many pixels while the page keeps the same Height, so every
// text row changes.
QImage Page(const std::vector<QString>& Lines, int Height = 700, int Shift = 0) {
  return TextPage(Lines, Height, Shift);
}

std::vector<QString> TwentyLines() {
  std::vector<QString> Lines;
  const char* Words[] = {"river", "garden", "window", "paper", "orange", "silver", "winter", "market"};
  for (int I = 0; I < 20; ++I)
    Lines.push_back(QStringLiteral("Line %1 tells of the %2 and the %3 near here.")
                        .arg(I + 1)
                        .arg(QString::fromLatin1(Words[I % 8]))
                        .arg(QString::fromLatin1(Words[(I * 3 + 1) % 8])));
  return Lines;
}

// Lines as "left,top,right,bottom text", for readable comparisons.
std::vector<std::string> Described(const TIteratorResultList& Lines) {
  std::vector<std::string> Result;
  for (const TIteratorResult& Line : Lines)
    Result.push_back(QStringLiteral("%1,%2,%3,%4 %5")
                         .arg(Line.Left)
                         .arg(Line.Top)
                         .arg(Line.Right)
                         .arg(Line.Bottom)
                         .arg(Line.Text)
                         .toStdString());
  return Result;
}

// Only the rows matter to strips, so every line shares the same horizontal extent.
TIteratorResult LineAt(int Top, int Bottom) {
  TIteratorResult Line;
  Line.Left = 10;
  Line.Right = 300;
  Line.Top = Top;
  Line.Bottom = Bottom;
  Line.Text = QStringLiteral("text");
  return Line;
}

// Bands are half-open row ranges, so the block at rows 20..29 gives {20, 30}. Rows 10..14 and
// 18..22 are three rows apart and merge into {10, 23}. Painting grey 175 over 200 moves each pixel
// by exactly 25, which is not more than 25.
TEST(ChangedBands, RowsWhereAPixelsGreyLevelMovedByMoreThan25) {
  QImage Before(100, 100, QImage::Format_RGB32);
  Before.fill(QColor(200, 200, 200));
  struct TCase {
    const char* Name;
    std::vector<QRect> Painted; // in black
    int Grey;                   // of the paint, where it is not black
    std::vector<TBand> Expected;
  };
  const TCase Cases[] = {
      {"nothing", {}, 0, {}},
      {"one block", {QRect(10, 20, 5, 10)}, 0, {{20, 30}}},
      {"two blocks three rows apart are one band", {QRect(0, 10, 5, 5), QRect(50, 18, 5, 5)}, 0, {{10, 23}}},
      {"two blocks far apart", {QRect(0, 10, 5, 5), QRect(50, 40, 5, 5)}, 0, {{10, 15}, {40, 45}}},
      {"a change of 25 grey levels is none", {QRect(0, 0, 100, 100)}, 175, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QImage After = Before.copy();
    QPainter Painter(&After);
    for (const QRect& Rect : Case.Painted)
      Painter.fillRect(Rect, QColor(Case.Grey, Case.Grey, Case.Grey));
    Painter.end();
    EXPECT_EQ(ChangedBands(Before, After), Case.Expected);
  }
  // Images of different sizes give no bands rather than an error.
  EXPECT_TRUE(ChangedBands(Before, Before.copy(0, 0, 100, 90)).empty()) << "sizes differ";
}

TEST(StripsToReread, ChangesGrowToTheWholeLinesTheyMeetWithAMargin) {
  const TIteratorResultList Lines = {LineAt(10, 30), LineAt(40, 60), LineAt(70, 90), LineAt(300, 320)};
  struct TCase {
    const char* Name;
    std::vector<TBand> Changed;
    std::optional<std::vector<TBand>> Expected;
  };
  const TCase Cases[] = {
      {"inside one line; its margin reaches no other", {{45, 50}}, std::vector<TBand>{{34, 66}}},
      {"between lines, where a line was added", {{200, 215}}, std::vector<TBand>{{194, 221}}},
      {"a margin that reaches a line takes it in whole", {{62, 65}}, std::vector<TBand>{{34, 96}}},
      {"two changes far apart", {{12, 14}, {305, 310}}, std::vector<TBand>{{4, 36}, {294, 326}}},
      {"more than half the area", {{0, 260}}, std::nullopt},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // 500 is the height of the area, the measure for "more than half".
    EXPECT_EQ(StripsToReread(Lines, Case.Changed, 500), Case.Expected);
  }
  // Lines out of top-to-bottom order are columns: read the whole area.
  EXPECT_EQ(StripsToReread({LineAt(40, 60), LineAt(10, 30)}, {{45, 50}}, 500), std::nullopt);
}

// What a read of only the changed strips gives equals what a read of the
// whole page gives, with the real engine.
class PartialRead : public ::testing::Test {
protected:
  // One engine serves every test in the suite. Enhancement is off here, as in the job settings
  // below, so the earlier read and both job reads run alike.
  static void SetUpTestSuite() {
    auto Tesseract = std::make_unique<TTesseractOCR5>(RuntimeDir + "/Tesseract/");
    ASSERT_TRUE(Tesseract->Initialize(RuntimeDir + "/tessdata/", QStringLiteral("eng")));
    Engine = std::make_unique<TTesseractEngine>(std::move(Tesseract));
    Engine->SetEnhance(false);
  }
  // Frees the shared engine when the suite ends rather than at static destruction.
  static void TearDownTestSuite() { Engine.reset(); }
  static inline std::unique_ptr<TTesseractEngine> Engine;
};

TEST_F(PartialRead, ReadingOnlyTheChangedLinesGivesWhatAWholeReadGives) {
  const std::vector<QString> Lines = TwentyLines();
  const QImage Before = Page(Lines);
  const TIteratorResultList Read = Engine->RecognizeLines(Before);
  // Without all twenty lines, the strips would rest on a wrong earlier read.
  ASSERT_EQ(Read.size(), 20u);

  struct TCase {
    const char* Name;
    std::vector<QString> After;
    int Shift;
    bool Partial; // whether only strips are read
  };
  std::vector<QString> Edited = Lines;
  Edited[7] = QStringLiteral("Line 8 now speaks of a quite different thing.");
  std::vector<QString> TwoEdited = Edited;
  TwoEdited[15] = QStringLiteral("Line 16 was written again, far below the other.");
  std::vector<QString> Added = Lines;
  Added.push_back(QStringLiteral("A new line at the end of the page."));
  // Every line moves up by one, so the change covers the page and a whole read is expected.
  std::vector<QString> Scrolled(Lines.begin() + 1, Lines.end());
  Scrolled.push_back(QStringLiteral("The page scrolled by one line."));
  const TCase Cases[] = {
      {"one line edited", Edited, 0, true},
      {"two lines far apart edited, read in one picture", TwoEdited, 0, true},
      {"a line added", Added, 0, true},
      {"the page scrolled", Scrolled, 0, false},
      {"the page moved down by a few pixels", Lines, 4, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QImage After = Page(Case.After, 700, Case.Shift);
    // Strips are worked out against the lines of Before's read, exactly as the job would receive
    // them.
    const std::optional<std::vector<TBand>> Changed = StripsToReread(Read, ChangedBands(Before, After), After.height());
    ASSERT_EQ(Changed.has_value(), Case.Partial);
    if (!Changed)
      continue;
    // Both as a job reads them.
    TJobSettings Settings;
    Settings.TextLine = true;
    Settings.Enhance = false;
    std::optional<TIteratorResultList> Whole, Partial;
    RecognizeWith(Engine.get(), After, Settings, nullptr, &Whole);
    // The earlier lines go with the strips, so lines outside the strips can be kept from them.
    const TPartialRead Strips{Read, *Changed};
    RecognizeWith(Engine.get(), After, Settings, &Strips, &Partial);
    ASSERT_TRUE(Whole && Partial);
    // Described compares first for a readable failure; the next check also covers the fields it
    // leaves out.
    EXPECT_EQ(Described(*Partial), Described(*Whole));
    EXPECT_EQ(*Partial, *Whole);
  }
}

} // namespace
