/*
 * Keeps translations in a least-recently-used cache bounded by entry count and by characters,
 * under one mutex. KeyOf builds a string key; FIndex maps it to an iterator into FEntries, a list
 * with the most recent entry first. Find moves a hit to the front. Insert replaces any entry with
 * the same key, adds the new one at the front, then calls EvictBeyondBudget. FChars holds the
 * summed key and translation lengths of all stored entries.
 */
#include "text/TranslationMemo.h"

#include <algorithm>

TTranslationMemo::TTranslationMemo(std::size_t MaxEntries, qsizetype MaxChars)
    : FMaxEntries(std::max<std::size_t>(MaxEntries, 1)), FMaxChars(std::max<qsizetype>(MaxChars, 1)) {}

QString TTranslationMemo::KeyOf(const QString& Server, const QString& Source, const QString& Target,
                                const QString& Text) {
  // Each part but the last is prefixed with its length, so no choice of
  // characters in them can make two different keys read alike.
  QString Key;
  Key.reserve(Server.size() + Source.size() + Target.size() + Text.size() + 24);
  for (const QString* Part : {&Server, &Source, &Target})
    Key += QString::number(Part->size()) + QLatin1Char(':') + *Part;
  Key += Text;
  return Key;
}

std::optional<QString> TTranslationMemo::Find(const QString& Server, const QString& Source, const QString& Target,
                                              const QString& Text) {
  const QString Key = KeyOf(Server, Source, Target, Text);
  std::lock_guard Lock(FMutex);
  const auto Found = FIndex.constFind(Key);
  if (Found == FIndex.cend())
    return std::nullopt;
  // splice relinks the node in place, so the iterator stored in FIndex stays valid.
  FEntries.splice(FEntries.begin(), FEntries, *Found);
  return (*Found)->Translation;
}

void TTranslationMemo::Insert(const QString& Server, const QString& Source, const QString& Target, const QString& Text,
                              const QString& Translation) {
  if (Translation.isEmpty())
    return;
  QString Key = KeyOf(Server, Source, Target, Text);
  const qsizetype Chars = Key.size() + Translation.size();
  // Such an entry would make eviction empty the memo, itself included.
  if (Chars > FMaxChars)
    return;
  std::lock_guard Lock(FMutex);
  if (const auto Found = FIndex.find(Key); Found != FIndex.end()) {
    // Subtracting before erasing keeps FChars equal to the sum of what remains.
    FChars -= (*Found)->Key.size() + (*Found)->Translation.size();
    FEntries.erase(*Found);
    FIndex.erase(Found);
  }
  FEntries.push_front({Key, Translation});
  FIndex.insert(std::move(Key), FEntries.begin());
  FChars += Chars;
  EvictBeyondBudget();
}

// Runs with FMutex already held by Insert.
void TTranslationMemo::EvictBeyondBudget() {
  while (!FEntries.empty() && (FEntries.size() > FMaxEntries || FChars > FMaxChars)) {
    const TEntry& Oldest = FEntries.back();
    FChars -= Oldest.Key.size() + Oldest.Translation.size();
    // Removed by key before pop_back, while Oldest still refers to a live entry.
    FIndex.remove(Oldest.Key);
    FEntries.pop_back();
  }
}

void TTranslationMemo::Clear() {
  std::lock_guard Lock(FMutex);
  FIndex.clear();
  FEntries.clear();
  FChars = 0;
}

std::size_t TTranslationMemo::Size() const {
  std::lock_guard Lock(FMutex);
  return FEntries.size();
}
