/*
 * Tests the translation window's painting by calling its paint routine straight into images on the
 * fake desktop, then comparing pixels with expectations built from the same measurer and layout
 * functions the window uses. The fixture writes settings to a private config file and builds a
 * fresh form for each case with MakeForm. Paint renders into an image and then drains the event
 * loop, so the window's deferred work finishes before the next paint. InkRows and CellRows reduce
 * line layout to per-row flags, so positions can be checked without matching glyph shapes. Later
 * cases cover rereading settings, bad settings, hostile records, repaint reuse, partial repaint
 * regions and the colour-key region.
 */
#include "imaging/ColorKey.h"
#include "overlay/QtTextMeasurer.h"
#include "overlay/TranslateForm.h"
#include "platform/fake/FakePlatform.h"
#include "settings/ConfigIni.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// SetUp writes this name into every form's settings, and the test's own measurer uses it too, so
// both lay text out alike.
const QString Font = QStringLiteral("DejaVu Sans");
// The window colour: every pixel outside the boxes and the frame is expected to be this.
const QColor White(255, 255, 255);
// The box colour when TextBackColor is not set, as the first paint in the settings test shows.
const QColor Gray(128, 128, 128); // clGray

// A form over a settings file of the test's own, on the fake desktop
// (1920 x 1080), painted into images.
class OverlayPaint : public ::testing::Test {
protected:
  // Each test gets its own Config.ini in a temporary directory, so settings written by one case
  // never reach another.
  void SetUp() override {
    Ini = std::make_unique<TConfigIni>(Dir.filePath("Config.ini"));
    Set("FontName", Font);
  }
  // Releases the form while the settings file and the fake desktop it was built over still exist.
  void TearDown() override { Form.reset(); }

  // All the window's settings live in the TranslationWindow section.
  void Set(const QString& Key, const QString& Value) { Ini->WriteString("TranslationWindow", Key, Value); }

  // Replaces any earlier form. The records are moved into the fixture because the form is given
  // the list's address and reads it again at later paints.
  TTranslationForm& MakeForm(int Width, int Height, TIteratorResultList Items) {
    List = std::move(Items);
    Form = std::make_unique<TTranslationForm>(nullptr, *Ini, Desktop);
    Form->resize(Width, Height);
    Form->UpdateText(&List);
    // UpdateText shows the window. Hiding it keeps it from painting on its own, so images come
    // only from FormPaint.
    Form->hide();
    return *Form;
  }

  QImage Paint() {
    QImage Image(Form->size(), QImage::Format_RGB32);
    // Cyan marks any pixel the form leaves unpainted, since the window paints white, grey or a set
    // colour.
    Image.fill(Qt::cyan);
    {
      QPainter Canvas(&Image);
      Form->FormPaint(Canvas);
    }
    // What the window does between events: pictures of the lines drawn
    // twice, which the paints after copy.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    return Image;
  }

  // For each row from Top down: does any pixel in the columns from Left on,
  // inside the frame, differ from the window colour?
  static std::vector<bool> InkRows(const QImage& Image, int Left, int Top) {
    // Stopping two short of the right and bottom edges skips the 2-pixel frame. For a
    // 300-pixel-high image read from Top 32, this yields 266 rows, the count the tests ask
    // CellRows for.
    std::vector<bool> Rows;
    for (int Y = Top; Y < Image.height() - 2; ++Y) {
      bool Ink = false;
      for (int X = Left; X < Image.width() - 2 && !Ink; ++X)
        Ink = Image.pixelColor(X, Y) != White;
      Rows.push_back(Ink);
    }
    return Rows;
  }

  // Rows covered by text cells of the given height, the first at Top and
  // each next Advance lower, for Count lines.
  static std::vector<bool> CellRows(int Rows, int Count, int Advance, int Height) {
    // Rows past the end are dropped, so a last line running off the image just fills to the
    // bottom. For example, Count 2, Advance 24 and Height 17 set rows 0–16 and 24–40.
    std::vector<bool> Cells(Rows, false);
    for (int Line = 0; Line < Count; ++Line)
      for (int Y = Line * Advance; Y < Line * Advance + Height; ++Y)
        if (Y >= 0 && Y < Rows)
          Cells[Y] = true;
    return Cells;
  }

  QTemporaryDir Dir;
  std::unique_ptr<TConfigIni> Ini;
  TIteratorResultList List;
  TFakePlatform Desktop;
  std::unique_ptr<TTranslationForm> Form;
};

// Right and Bottom are exclusive edges: Item(50, 40, 150, 90) fills QRect(50, 40, 100, 50).
// FontSize is the record's own size, which a FontSize setting of 0 uses.
TIteratorResult Item(int Left, int Top, int Right, int Bottom, const QString& Text, int FontSize = 14) {
  TIteratorResult Result;
  Result.Left = Left;
  Result.Top = Top;
  Result.Right = Right;
  Result.Bottom = Bottom;
  Result.Text = Text;
  Result.FFontSize = FontSize;
  return Result;
}

// Overlapping boxes both take the box colour. The zero-width third item paints nothing. Only a
// 2-pixel frame of clBtnShadow and white surround them.
TEST_F(OverlayPaint, FillsTheBoxesExactlyInsideTheFrame) {
  // The expected fill (0x56, 0x34, 0x12) shows the low byte of this value is red.
  Set("TextBackColor", "$00123456");
  MakeForm(300, 200, {Item(50, 40, 150, 90, ""), Item(120, 80, 260, 180, ""), Item(10, 10, 10, 50, "")});
  const QImage Image = Paint();
  const QColor Box(0x56, 0x34, 0x12);
  const QColor Frame = ColorToQColor(clBtnShadow);
  // Widths and heights come from the items' edges: 150 − 50 = 100 and 90 − 40 = 50.
  const QRect Box1(50, 40, 100, 50), Box2(120, 80, 140, 100);
  for (int Y = 0; Y < 200; ++Y)
    for (int X = 0; X < 300; ++X) {
      const QPoint P(X, Y);
      const QColor Expected = Box1.contains(P) || Box2.contains(P)     ? Box
                              : X < 2 || Y < 2 || X >= 298 || Y >= 198 ? Frame
                                                                       : White;
      ASSERT_EQ(Image.pixel(P), Expected.rgb()) << X << "," << Y;
    }
}

TEST_F(OverlayPaint, DrawsLinesFromTheInsetDownwardsPastTheBox) {
  Set("FontSize", "14");
  Set("FontColor", "clBlack");
  const QString Text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  // A box of no height: only the text cells, in the box colour, show.
  MakeForm(400, 300, {Item(40, 30, 240, 30, Text)});
  const QImage Image = Paint();

  TQtTextMeasurer Measurer(Image.logicalDpiY());
  TLayoutCanvas Canvas{Measurer, {Font, 14, false}};
  QStringList Lines;
  // Wraps at the box width, 240 − 40, as the form does.
  SplitParagraph(Canvas, Text, 200, Lines);
  ASSERT_GE(Lines.size(), 2);
  const QFontMetrics Metrics(Measurer.QtFont({Font, 14, false}));
  // With S = 14: ceil(9.8) = 10, so the advance is 24.
  const int Advance = 14 + 10; // S + ceil(0.7 S)

  // Reading starts at 30 + 2 = 32, across 300 − 2 − 32 rows. The ink must match the cells exactly:
  // no ink between lines and none below the last.
  EXPECT_EQ(InkRows(Image, 2, 32), CellRows(300 - 2 - 32, Lines.size(), Advance, Metrics.height()));
  // Index 29 from row 2 is row 31, just above the first line.
  EXPECT_EQ(InkRows(Image, 2, 2)[29], false) << "nothing above the first line";
  // The first cell starts exactly at (Left + 2, Top + 2).
  EXPECT_NE(Image.pixelColor(42, 32), White);
  EXPECT_EQ(Image.pixelColor(41, 32), White);
  EXPECT_EQ(Image.pixelColor(42, 31), White);
  // The box has no height, so grey here proves the text is drawn on an opaque background in the
  // box colour.
  EXPECT_EQ(Image.pixelColor(42, 32), Gray) << "the cell is opaque in the box colour";
}

// The part after QChar(2) is drawn first. With FontSize 0, the item's own size 30 is used.
TEST_F(OverlayPaint, TwoPartTextPutsTheTranslationAboveTheSourceAtTheItemSize) {
  Set("FontSize", "0");
  Set("FontColor", "clRed");
  MakeForm(400, 300, {Item(40, 30, 340, 30, QStringLiteral("....") + QChar(2) + "WWWW", 30)});
  const QImage Image = Paint();
  TQtTextMeasurer Measurer(Image.logicalDpiY());
  const QFontMetrics Metrics(Measurer.QtFont({Font, 30, false}));
  // 30 + ceil(0.7 × 30) = 30 + 21 = 51.
  const int Advance = 30 + 21;
  EXPECT_EQ(InkRows(Image, 2, 32), CellRows(300 - 2 - 32, 2, Advance, Metrics.height()));

  // Counts strongly red pixels (clRed text) in a band one line high from Top, between the inset
  // and the box's right edge 340.
  const auto RedPixels = [&](int Top) {
    int Count = 0;
    for (int Y = Top; Y < Top + Metrics.height() && Y < 298; ++Y)
      for (int X = 42; X < 340; ++X)
        Count += Image.pixelColor(X, Y).red() > 200 && Image.pixelColor(X, Y).green() < 60;
    return Count;
  };
  // W glyphs carry far more ink than dots, so a first line over four times redder means WWWW, the
  // part after the separator, was drawn there.
  EXPECT_GT(RedPixels(32), 4 * RedPixels(32 + Advance)) << "WWWW belongs on the first line";
  EXPECT_GT(RedPixels(32 + Advance), 0);
}

TEST_F(OverlayPaint, AutomaticSizeDrawsTheFittedLines) {
  Set("FontSize", "0");
  const QString Text = "The quick brown fox jumps over the lazy dog.";
  MakeForm(400, 300, {Item(40, 30, 240, 130, Text, 40)});
  const QImage Image = Paint();
  TQtTextMeasurer Measurer(Image.logicalDpiY());
  TLayoutCanvas Canvas{Measurer, {Font, 9, false}};
  QStringList Lines;
  // The same fit the form makes for a box 200 wide and 100 high, with the item's size 40.
  const int Size = FindOptimalFontSize(Canvas, Text, Font, 200, 100, Lines, 40, 1.7);
  // Guards that the text really wraps, so the comparison below covers several lines.
  ASSERT_GT(Size, 8);
  ASSERT_GE(Lines.size(), 2);
  // The same lines drawn by hand where they belong.
  List.clear();
  QImage Expected = Paint();
  {
    QPainter Reference(&Expected);
    Reference.fillRect(QRect(40, 30, 200, 100), Gray);
    Reference.setFont(Measurer.QtFont({Font, Size, false}));
    // An opaque grey background reproduces the cells in the box colour.
    Reference.setBackgroundMode(Qt::OpaqueMode);
    Reference.setBackground(Gray);
    Reference.setPen(Qt::black);
    const int Ascent = QFontMetrics(Measurer.QtFont({Font, Size, false})).ascent();
    // For example, Size 20 gives 20 + 14 = 34.
    const int Advance = Size + int(std::ceil(Size * 0.7));
    for (int Line = 0; Line < Lines.size(); ++Line)
      Reference.drawText(QPointF(42, 32 + Line * Advance + Ascent), Lines[Line]);
  }
  // Pixel equality: any difference in font, wrapping, position or background fails.
  EXPECT_EQ(Image, Expected);
  EXPECT_EQ(Form->CanvasFont(), (TCanvasFont{Font, Size, false}));
}

// At the fake desktop's full 1920 × 1080, an empty list shows a red bold hint that ends at the
// middle, 960. One pixel less in height, there is no hint.
TEST_F(OverlayPaint, FullScreenHintEndsAtTheMiddle) {
  MakeForm(1920, 1080, {});
  const QImage Image = Paint();
  TQtTextMeasurer Measurer(Image.logicalDpiY());
  const int HintWidth = Measurer.TextWidth({Font, 12, true}, TTranslationForm::INFORMATION);
  // The hint is right-aligned to 960; for example, a width of 400 gives 560. Up to 3 more pixels
  // are allowed for the glyphs' side bearing.
  const int Left = int(std::ceil(960.0 - HintWidth));
  QRect Red;
  for (int Y = 0; Y < 80; ++Y)
    for (int X = 0; X < 1920; ++X) {
      const QColor C = Image.pixelColor(X, Y);
      if (C.red() > 200 && C.green() < 80 && C.blue() < 80)
        Red |= QRect(X, Y, 1, 1);
    }
  ASSERT_FALSE(Red.isEmpty());
  EXPECT_GE(Red.left(), Left);
  EXPECT_LE(Red.left(), Left + 3);
  EXPECT_LE(Red.right(), 960);
  EXPECT_GE(Red.top(), 10);
  EXPECT_LE(Red.bottom(), 10 + QFontMetrics(Measurer.QtFont({Font, 12, true})).height());

  // 1079 high no longer fills the monitor, so nothing inside the frame may show.
  Form->resize(1920, 1079);
  const QImage Smaller = Paint();
  for (int Y = 2; Y < 80; ++Y)
    for (int X = 2; X < 1918; ++X)
      ASSERT_EQ(Smaller.pixelColor(X, Y), White);
}

// Two equal lines, the translation's and the source's, against the same
// text drawn as one line: each must show whole, the second at least a line's
// height lower. At 96 DPI a font of ordinary height keeps the design's
// advance; the CJK font, whose lines are taller, and a doubled DPI overlapped.
TEST_F(OverlayPaint, TwoLinesNeverOverlapAtAnyResolution) {
  Set("FontSize", "14");
  // Accents, descenders and Hangul reach the extremes of the line height.
  const QString Text = QStringLiteral("Égjy 번역");
  for (const QString& Name : {Font, QStringLiteral("Noto Sans CJK KR")}) {
    for (const int Dpi : {96, 120, 144, 192}) {
      SCOPED_TRACE((Name + " at " + QString::number(Dpi) + " DPI").toStdString());
      Set("FontName", Name);
      const auto PaintAt = [&](const QString& ItemText) {
        MakeForm(400, 400, {Item(40, 30, 340, 30, ItemText)});
        QImage Image(Form->size(), QImage::Format_RGB32);
        // The DPI is set through dots per metre: 96 / 0.0254 ≈ 3780.
        Image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
        Image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
        QPainter Canvas(&Image);
        Form->FormPaint(Canvas);
        return Image;
      };
      const QImage One = PaintAt(Text);
      // Both parts are the same text, so each line should equal the one-line image.
      const QImage Two = PaintAt(Text + QChar(2) + Text);
      TQtTextMeasurer Measurer(Dpi);
      const int Height = Measurer.Metrics({Name, 14, false}).height();
      // The box's columns, 40 through 339.
      const auto Rows = [](const QImage& Image, int Top, int Count) { return Image.copy(40, Top, 300, Count); };
      EXPECT_TRUE(Rows(Two, 32, Height) == Rows(One, 32, Height)) << "the first line is cut";
      // Searches offsets from one line height up to four for the first at which the band equals
      // the single line.
      int Advance = Height;
      while (Advance < 4 * Height && Rows(Two, 32 + Advance, Height) != Rows(One, 32, Height))
        ++Advance;
      EXPECT_LT(Advance, 4 * Height) << "no whole second line";
      if (Name == Font && Dpi == 96) {
        // 14 + ceil(9.8) = 24.
        EXPECT_EQ(Advance, 14 + 10);
      }
    }
  }
}

// A colour that does not parse throws EConvertError out of FormPaint. The first box is filled but
// holds no text, and the second box is never reached.
TEST_F(OverlayPaint, ABadColourEndsThePaint) {
  Set("FontColor", "notacolour");
  MakeForm(300, 200, {Item(20, 20, 100, 60, "first"), Item(150, 100, 250, 150, "second")});
  QImage Image(300, 200, QImage::Format_RGB32);
  Image.fill(Qt::cyan);
  {
    QPainter Canvas(&Image);
    EXPECT_THROW(Form->FormPaint(Canvas), EConvertError);
  }
  EXPECT_EQ(Image.pixelColor(60, 40), Gray) << "the first box was filled";
  for (int Y = 20; Y < 60; ++Y)
    for (int X = 20; X < 100; ++X)
      ASSERT_EQ(Image.pixelColor(X, Y), Gray) << "no text drawn";
  // White rather than cyan: the window background is painted before the boxes.
  EXPECT_EQ(Image.pixelColor(200, 125), White) << "the second box was not";

  Set("FontColor", "clBlack");
  // Now the box colour is the value that fails to parse.
  Set("TextBackColor", "clGray2");
  QPainter Canvas(&Image);
  EXPECT_THROW(Form->FormPaint(Canvas), EConvertError);
}

TEST_F(OverlayPaint, ReadsTheSettingsAgainAtEveryPaint) {
  MakeForm(300, 200, {Item(20, 20, 100, 60, "")});
  EXPECT_EQ(Paint().pixelColor(30, 30), Gray);
  Set("TextBackColor", "clYellow");
  // Each paint reads the file again.
  EXPECT_EQ(Paint().pixelColor(30, 30), QColor(Qt::yellow));
  // Written by someone else, a moment later, in the same second.
  TConfigIni Other(Ini->FileName());
  // Blue from $00FF0000: the third byte is blue.
  Other.WriteString("TranslationWindow", "TextBackColor", "$00FF0000");
  EXPECT_EQ(Paint().pixelColor(30, 30), QColor(Qt::blue));
}

// Records from a damaged or hostile OCR reply: the paint finishes and the
// sound record after them is painted as usual.
TEST_F(OverlayPaint, WildRecordsDoNotDisturbThePaint) {
  // The extremes of a 32-bit int, for edges and font sizes.
  const int Min = std::numeric_limits<int32_t>::min(), Max = std::numeric_limits<int32_t>::max();
  // Automatic, fixed, negative and huge font sizes.
  for (const char* FontSize : {"0", "14", "-5", "100000"}) {
    Set("FontSize", FontSize);
    MakeForm(300, 200,
             {Item(Min, Min, Max, Max, "everything everywhere", Max), Item(Max - 5, 10, Min, 20, "backwards", -3),
              Item(-1000, -1000, 30, 30, QStringLiteral("a") + QChar(2), 0), Item(10, 150, 250, 190, "", Max),
              Item(100, 100, 120, 110, "")});
    const QImage Image = Paint();
    // A point inside the last, sound record.
    EXPECT_EQ(Image.pixelColor(110, 105), Gray) << FontSize;
  }
}

// Repaints reuse measurements and pictures of lines; they must come out as
// the first paint, which draws everything afresh, did.
TEST_F(OverlayPaint, RepaintsArePixelForPixelTheFirstPaint) {
  // Hangul, Han, Latin with accents, and an emoji outside the Basic Multilingual Plane.
  const QString Mixed = QStringLiteral("번역 화면 Korean 混合 text Tj ÅÉ ") + QString::fromUcs4(U"\U0001F600") + " end";
  // Placed so that glyph pixels land on the frame, on the window colour and on earlier text.
  const TIteratorResultList Items{
      Item(30, 20, 330, 120, "The quick fjord jumps over the lazy dog. Tj ffi"),
      Item(0, 130, 300, 200, "Tj Tj Tj starts at the frame"),         // glyphs reach the frame
      Item(40, 210, 340, 210, "Text over the window itself, no box"), // glyphs reach the window colour
      Item(350, 20, 560, 200, Mixed),
      Item(350, 60, 560, 90, "Tj overlapping a box painted before"), // glyphs reach earlier text
      Item(30, 230, 560, 290, QStringLiteral("source") + QChar(2) + "Tj translation"),
  };
  for (const char* FontSize : {"14", "0", "9"}) {
    Set("FontSize", FontSize);
    MakeForm(600, 300, Items);
    // The first paint draws everything afresh; the event processing in Paint lets the form keep
    // what later paints reuse.
    const QImage First = Paint();
    for (int Again = 0; Again < 3; ++Again)
      ASSERT_EQ(Paint(), First) << "font size " << FontSize << ", repaint " << Again;
  }
  // A picture of a line made over one box colour is not used over another.
  Set("FontSize", "14");
  // Two paints with the default colour let the form keep its pictures before the colour changes. A
  // fresh form at silver sets the expected image.
  MakeForm(600, 300, Items);
  Paint();
  Paint();
  Set("TextBackColor", "clSilver");
  const QImage Silver = Paint();
  MakeForm(600, 300, Items);
  EXPECT_EQ(Paint(), Silver);
}

// Notes the region of every paint the window gets.
class TPaintRegions : public QObject {
public:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint)
      Regions.push_back(static_cast<QPaintEvent*>(Event)->region());
    // Returning false lets the paint still reach the form.
    return false;
  }
  std::vector<QRegion> Regions;
};

// After the first full paint, a changed result is painted as one region inside the changed box,
// and an identical result paints nothing.
TEST_F(OverlayPaint, ANewResultRepaintsOnlyTheBoxesWhoseTextChanged) {
  Set("FontSize", "14");
  MakeForm(600, 300,
           {Item(20, 20, 300, 50, "First line stays"), Item(20, 80, 300, 110, "Second line changes"),
            Item(20, 140, 300, 170, "Third line stays")});
  // Shown, unlike the forms from MakeForm, so real paint events occur.
  Form->show();
  TPaintRegions Paints;
  Form->installEventFilter(&Paints);
  QCoreApplication::processEvents();
  ASSERT_FALSE(Paints.Regions.empty());
  EXPECT_EQ(Paints.Regions.back(), QRegion(Form->rect())) << "the first paint covers the window";

  struct TCase {
    const char* Name;
    TIteratorResultList Next;
    QRegion MayChange; // the region repainted lies within it
  };
  const TCase Cases[] = {
      {"one text changed",
       {Item(20, 20, 300, 50, "First line stays"), Item(20, 80, 300, 110, "Second line is new"),
        Item(20, 140, 300, 170, "Third line stays")},
       QRegion(20, 80, 280, 30)},
      {"a box added",
       {Item(20, 20, 300, 50, "First line stays"), Item(20, 80, 300, 110, "Second line is new"),
        Item(20, 140, 300, 170, "Third line stays"), Item(20, 200, 300, 230, "A fourth")},
       QRegion(20, 200, 280, 30)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Paints.Regions.clear();
    // Replaced in place, since the form keeps this list's address.
    List = Case.Next;
    Form->UpdateText(&List);
    QCoreApplication::processEvents();
    ASSERT_EQ(Paints.Regions.size(), 1u);
    EXPECT_FALSE(Paints.Regions[0].isEmpty());
    EXPECT_EQ(Paints.Regions[0].subtracted(Case.MayChange), QRegion()) << "painted beyond the changed box";
  }
  // The same result again paints nothing.
  Paints.Regions.clear();
  Form->UpdateText(&List);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Paints.Regions.empty());
}

// Shares 0 and 1 give no key pixels or only key pixels, apart from the copied rows. Seed 7 makes
// the runs repeatable.
TEST(ColorKeyRegion, IsExactlyThePixelsThatAreNotTheKey) {
  QImage Image(97, 61, QImage::Format_RGB32);
  QRandomGenerator Random(7);
  for (const double KeyShare : {0.0, 0.3, 0.9, 1.0}) {
    QRegion Expected;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) {
        // Whole runs and lone pixels; rows that repeat the one above too.
        const bool Key = Y % 7 == 3 ? Image.pixel(X, Y - 1) == qRgb(255, 255, 255) : Random.generateDouble() < KeyShare;
        // Blue 0 keeps every non-key pixel from being white.
        Image.setPixel(X, Y, Key ? qRgb(255, 255, 255) : qRgb(X, Y, 0));
        if (!Key)
          Expected += QRect(X, Y, 1, 1);
      }
    const QRegion Region = ColorKeyVisibleRegion(Image, qRgb(255, 255, 255));
    // An empty XOR means the two regions are equal.
    EXPECT_TRUE(Region.xored(Expected).isEmpty()) << KeyShare;
  }
}

} // namespace
