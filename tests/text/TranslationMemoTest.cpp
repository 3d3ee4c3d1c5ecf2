#include "text/TranslationMemo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const QString Server = QStringLiteral("http://127.0.0.1:5000");

std::optional<QString> Find(TTranslationMemo& Memo, const QString& Text) {
  return Memo.Find(Server, QStringLiteral("en"), QStringLiteral("ko"), Text);
}
void Insert(TTranslationMemo& Memo, const QString& Text, const QString& Translation) {
  Memo.Insert(Server, QStringLiteral("en"), QStringLiteral("ko"), Text, Translation);
}

TEST(TranslationMemo, AnEntryIsFoundOnlyUnderItsOwnServerPairAndText) {
  TTranslationMemo Memo;
  Insert(Memo, "one", "하나");
  EXPECT_EQ(Find(Memo, "one"), QString("하나"));
  struct TCase {
    const char* Server;
    const char* Source;
    const char* Target;
    const char* Text;
  };
  // The parts are not simply joined: moving characters between them makes
  // another key.
  const TCase Misses[] = {
      {"http://127.0.0.1:5001", "en", "ko", "one"},  {"http://127.0.0.1:5000", "en", "es", "one"},
      {"http://127.0.0.1:5000", "de", "ko", "one"},  {"http://127.0.0.1:5000", "en", "ko", "One"},
      {"http://127.0.0.1:5000", "en", "ko", "one "}, {"http://127.0.0.1:5000", "en", "k", "oone"},
      {"http://127.0.0.1:5000e", "n", "ko", "one"},
  };
  for (const TCase& Case : Misses)
    EXPECT_FALSE(Memo.Find(Case.Server, Case.Source, Case.Target, Case.Text))
        << Case.Server << Case.Target << Case.Text;

  // Nothing is kept of an empty answer; a new answer replaces the old.
  Insert(Memo, "two", "");
  EXPECT_FALSE(Find(Memo, "two"));
  Insert(Memo, "one", "일");
  EXPECT_EQ(Find(Memo, "one"), QString("일"));
  EXPECT_EQ(Memo.Size(), 1u);
  Memo.Clear();
  EXPECT_FALSE(Find(Memo, "one"));
}

TEST(TranslationMemo, TheEntryUsedLeastRecentlyGoesFirstWhenEitherBudgetIsFull) {
  // Three entries at most.
  TTranslationMemo ByCount(3);
  for (const char* Text : {"a", "b", "c"})
    Insert(ByCount, Text, QStringLiteral("T:") + Text);
  EXPECT_TRUE(Find(ByCount, "a")); // a is now the most recent
  Insert(ByCount, "d", "T:d");
  EXPECT_FALSE(Find(ByCount, "b"));
  for (const char* Text : {"a", "c", "d"})
    EXPECT_TRUE(Find(ByCount, Text)) << Text;

  // Characters: each entry here holds 34 (a key of 33, one of translation).
  TTranslationMemo ByChars(100, 80);
  Insert(ByChars, "x", "1");
  Insert(ByChars, "y", "2");
  Insert(ByChars, "z", "3");
  EXPECT_FALSE(Find(ByChars, "x"));
  EXPECT_TRUE(Find(ByChars, "y"));
  EXPECT_TRUE(Find(ByChars, "z"));
  // An entry larger than the whole budget is not kept and pushes out nothing.
  Insert(ByChars, "long", QString(100, QLatin1Char('L')));
  EXPECT_FALSE(Find(ByChars, "long"));
  EXPECT_EQ(ByChars.Size(), 2u);
}

TEST(TranslationMemo, ThreadsMayUseOneMemoAtOnce) {
  TTranslationMemo Memo(64);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Memo, T] {
      for (int I = 0; I < 2000; ++I) {
        const QString Text = QString::number((I * 7 + T) % 100);
        if (const auto Found = Find(Memo, Text)) {
          ASSERT_EQ(*Found, "T:" + Text);
        }
        Insert(Memo, Text, "T:" + Text);
      }
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Memo.Size(), 64u);
}

} // namespace
