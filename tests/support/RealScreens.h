#pragma once

// The corpus of real programs' screens (bench/ocr/real-corpus): each screen
// a picture beside the text its program drew, by kind of screen.

#include "support/ScreenTextPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <map>
#include <vector>

struct TRealScreen {
  QString Kind; // the folder: terminal, page, dialog, subtitle
  QString Name; // the file name without its extension
  QImage Image;
  QString Truth; // the words the program drew
};

// Every screen under Folder/<kind>/ whose picture (.png or .jpg) has a
// truth (.txt) beside it, by kind and name. Pictures that do not load are
// left out.
inline std::vector<TRealScreen> LoadRealScreens(const QString& Folder) {
  std::vector<TRealScreen> Screens;
  const QDir Root(Folder);
  for (const QString& Kind : Root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QDir Dir(Root.filePath(Kind));
    for (const QFileInfo& Picture :
         Dir.entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
      QFile Truth(Dir.filePath(Picture.completeBaseName() + QStringLiteral(".txt")));
      if (!Truth.open(QIODevice::ReadOnly))
        continue;
      TRealScreen Screen{Kind, Picture.completeBaseName(), QImage(Picture.filePath()),
                         QString::fromUtf8(Truth.readAll())};
      if (!Screen.Image.isNull())
        Screens.push_back(std::move(Screen));
    }
  }
  return Screens;
}

// The bottom quarter of a subtitled frame, as kind "strip": what a user
// selects who reads only the subtitles.
inline TRealScreen SubtitleStrip(const TRealScreen& Frame) {
  TRealScreen Strip = Frame;
  const int Height = Frame.Image.height() / 4;
  Strip.Kind = QStringLiteral("strip");
  Strip.Image = Frame.Image.copy(0, Frame.Image.height() - Height, Frame.Image.width(), Height);
  return Strip;
}

// Word recall and precision of Recognised against Truth as multisets: every
// word of the truth found once for every time it was read, wherever it is.
struct TWordBags {
  int Matched = 0, TruthWords = 0, RecognisedWords = 0;
  double Recall() const { return TruthWords ? double(Matched) / TruthWords : 1.0; }
  double Precision() const { return RecognisedWords ? double(Matched) / RecognisedWords : 1.0; }
  double F1() const {
    const double R = Recall(), P = Precision();
    return R + P > 0 ? 2 * R * P / (R + P) : 0.0;
  }
};

inline TWordBags MatchWordBags(const QString& Truth, const QString& Recognised) {
  std::map<QString, int> Left;
  const QStringList T = WordTokens(Truth), R = WordTokens(Recognised);
  for (const QString& Word : T)
    ++Left[Word];
  TWordBags Bags{0, int(T.size()), int(R.size())};
  for (const QString& Word : R)
    if (auto Found = Left.find(Word); Found != Left.end() && Found->second > 0) {
      --Found->second;
      ++Bags.Matched;
    }
  return Bags;
}
