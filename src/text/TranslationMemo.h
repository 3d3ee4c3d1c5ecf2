#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>

// Translations received before, so that a text seen again (an unchanged line
// of an area translated automatically, a label met on every page) costs no
// request. An entry is keyed by the server's address, the language pair and
// the text exactly as recognised; a different server or pair is a different
// entry, since it may translate differently.
//
// Bounded by entry count and by the characters held (keys and translations),
// whichever is reached first; the entry used least recently goes first. Only
// answers go in: an empty translation is never kept, so a server that once
// answered with nothing is asked again. Any thread may use a memo.
class TTranslationMemo {
public:
  static constexpr std::size_t DefaultMaxEntries = 4096;
  // About 16 MB of text in UTF-16 at most.
  static constexpr qsizetype DefaultMaxChars = qsizetype{8} * 1024 * 1024;

  explicit TTranslationMemo(std::size_t MaxEntries = DefaultMaxEntries, qsizetype MaxChars = DefaultMaxChars);

  // The translation kept for Text, which then counts as used most recently.
  std::optional<QString> Find(const QString& Server, const QString& Source, const QString& Target, const QString& Text);
  // Keeps Translation for Text, replacing an entry with the same key; an
  // empty translation, or an entry larger than the whole budget, is not kept.
  void Insert(const QString& Server, const QString& Source, const QString& Target, const QString& Text,
              const QString& Translation);
  void Clear();
  std::size_t Size() const;

private:
  struct TEntry {
    QString Key;
    QString Translation;
  };
  using TList = std::list<TEntry>;

  static QString KeyOf(const QString& Server, const QString& Source, const QString& Target, const QString& Text);
  void EvictBeyondBudget();

  const std::size_t FMaxEntries;
  const qsizetype FMaxChars;
  mutable std::mutex FMutex;
  // Most recently used first.
  TList FEntries;
  QHash<QString, TList::iterator> FIndex;
  qsizetype FChars = 0;
};
