#include "imaging/InkPatches.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

using namespace textenhancer;

namespace {

// A map (dark ink on white) of one line of text at Top, and photo-like
// marks around it: scattered blobs of many sizes, a tall stem, and a
// speckled patch.
struct TMarkedText {
  TPlane<uint8_t> Map{0, 0};
  QRect Text; // where the line lies, with its soft edges
};

TMarkedText TextAmongMarks(const QString& Line, bool WithMarks) {
  QImage Image(480, 160, QImage::Format_Grayscale8);
  Image.fill(255);
  QPainter Painter(&Image);
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(22);
  Painter.setFont(Font);
  Painter.setPen(Qt::black);
  const QRect Text =
      Painter.boundingRect(QRect(40, 70, 420, 40), Qt::AlignLeft | Qt::AlignTop, Line).adjusted(-3, -3, 3, 3);
  Painter.drawText(QRect(40, 70, 420, 40), Qt::AlignLeft | Qt::AlignTop, Line);
  if (WithMarks) {
    std::mt19937 Random(7);
    std::uniform_int_distribution<int> X(0, 460), Y(0, 40), Size(2, 14);
    for (int I = 0; I < 40; ++I) // above the line, scattered at random
      Painter.fillRect(X(Random), Y(Random), Size(Random), Size(Random), Qt::black);
    Painter.fillRect(10, 10, 6, 140, Qt::black);           // a stem taller than any letter
    Painter.fillRect(300, 125, 40, 8, QColor(90, 90, 90)); // a flat stone below
    for (int I = 0; I < 60; ++I)                           // speckle, one pixel at a time
      Painter.fillRect(360 + I % 10 * 3, 130 + I / 10 * 4, 1, 1, Qt::black);
  }
  Painter.end();
  TMarkedText Out{{Image.width(), Image.height()}, Text};
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Out.Map.At(X, Y) = Image.constScanLine(Y)[X];
  return Out;
}

int InkInside(const TPlane<uint8_t>& Map, const QRect& Box, bool Inside) {
  int Ink = 0;
  for (int Y = 0; Y < Map.Height; ++Y)
    for (int X = 0; X < Map.Width; ++X)
      Ink += Map.At(X, Y) < 128 && Box.contains(X, Y) == Inside;
  return Ink;
}

} // namespace

// Every mark of the line stays, dots and commas too, whatever lies around
// it; every mark that is no part of a row of letters goes.
TEST(TextRows, TheLineStaysAndTheMarksAroundItGo) {
  for (const QString& Line : {QStringLiteral("Listen to the water, it runs."), QStringLiteral("Yes.")}) {
    SCOPED_TRACE(Line.toStdString());
    const TMarkedText Clean = TextAmongMarks(Line, false);
    TMarkedText Marked = TextAmongMarks(Line, true);
    ASSERT_GT(InkInside(Marked.Map, Marked.Text, false), 500);
    KeepTextRows(Marked.Map);
    EXPECT_EQ(InkInside(Marked.Map, Marked.Text, false), 0);
    EXPECT_EQ(InkInside(Marked.Map, Clean.Text, true), InkInside(Clean.Map, Clean.Text, true));
  }
}
