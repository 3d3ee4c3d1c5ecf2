// The screenshot portal's file is read only when nobody but this user can
// have written or replaced it, and is deleted once read.
#include "platform/wayland/PortalScreenshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Creates or truncates the file at Path with Data and returns Path, so a case can build its file
// and return its path in one step; a failed open is recorded as a test failure, but the write
// still goes on.
QString Write(const QString& Path, const QByteArray& Data) {
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Data);
  File.close();
  // Setting 0600 after close gives a known mode whatever the umask was at creation, so each
  // refusal case loosens exactly one thing from this baseline.
  chmod(QFile::encodeName(Path).constData(), 0600);
  return Path;
}

TEST(PortalFile, ReadsAndDeletesAFileOfThisUser) {
  QTemporaryDir Dir;
  const QString Path = Write(Dir.filePath("shot.png"), "picture bytes");
  QString Error;
  const auto Data = TakeScreenshotFile(Path, &Error);
  ASSERT_TRUE(Data) << Error.toStdString();
  EXPECT_EQ(*Data, QByteArray("picture bytes"));
  // A successful read must also remove the file.
  EXPECT_FALSE(QFile::exists(Path)) << "left behind";
}

TEST(PortalFile, RefusesWhatOthersCouldHaveWrittenOrReplaced) {
  struct TCase {
    const char* Name;
    // Make builds the object to be refused inside the case's own temporary directory.
    std::function<QString(const QString& Dir)> Make; // returns the path to read
    // Substring expected in Error, tying each refusal to its own reason.
    const char* WhyContains;
  };
  const TCase Cases[] = {
      {"symbolic link",
       [](const QString& Dir) {
         const QString Target = Write(Dir + "/target.png", "x");
         // The link's target is a 0600 file of this user, so the link itself is what gets refused.
         QFile::link(Target, Dir + "/shot.png");
         return Dir + "/shot.png";
       },
       "symbolic link"},
      {"writable by the group",
       [](const QString& Dir) {
         const QString Path = Write(Dir + "/shot.png", "x");
         // 0620 adds only group write to the owner's read and write.
         chmod(QFile::encodeName(Path).constData(), 0620);
         return Path;
       },
       "others may write"},
      {"a second name",
       [](const QString& Dir) {
         const QString Path = Write(Dir + "/shot.png", "x");
         // A hard link raises the file's link count to 2 while leaving its mode and owner
         // unchanged.
         link(QFile::encodeName(Path).constData(), QFile::encodeName(Dir + "/other.png").constData());
         return Path;
       },
       "other names"},
      {"a named pipe",
       [](const QString& Dir) {
         mkfifo(QFile::encodeName(Dir + "/shot.png").constData(), 0600);
         return Dir + "/shot.png";
       },
       "not a regular file"},
      {"a folder others can write",
       [](const QString& Dir) {
         QDir(Dir).mkdir("open");
         // The file itself stays 0600; only its folder is open to every user.
         chmod(QFile::encodeName(Dir + "/open").constData(), 0777);
         return Write(Dir + "/open/shot.png", "x");
       },
       "folder"},
      {"a relative path", [](const QString&) { return QStringLiteral("shot.png"); }, "absolute"},
      {"missing", [](const QString& Dir) { return Dir + "/none.png"; }, "open"},
  };
  for (const TCase& Case : Cases) {
    // A fresh directory per case keeps one case's leftovers out of the next.
    QTemporaryDir Dir;
    const QString Path = Case.Make(Dir.path());
    QString Error;
    EXPECT_FALSE(TakeScreenshotFile(Path, &Error)) << Case.Name;
    EXPECT_TRUE(Error.contains(QLatin1String(Case.WhyContains))) << Case.Name << ": " << Error.toStdString();
    struct stat State {};
    // These two cases have no object on disk; for every other case, lstat checks the refused
    // object itself, not a link's target, is still there.
    if (QString(Case.Name) != "missing" && QString(Case.Name) != "a relative path") {
      EXPECT_EQ(lstat(QFile::encodeName(Path).constData(), &State), 0) << Case.Name << ": a refused file is left alone";
    }
  }
}

TEST(PortalFile, RefusesAFileOfAnotherUser) {
  // Giving a file to another uid with chown needs root.
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  QTemporaryDir Dir;
  chmod(QFile::encodeName(Dir.path()).constData(), 01777);
  const QString Path = Write(Dir.filePath("shot.png"), "x");
  ASSERT_EQ(chown(QFile::encodeName(Path).constData(), 65534, 65534), 0);
  QString Error;
  EXPECT_FALSE(TakeScreenshotFile(Path, &Error));
  EXPECT_TRUE(Error.contains(QLatin1String("another user"))) << Error.toStdString();
  // A refused file is not deleted.
  EXPECT_TRUE(QFile::exists(Path));
}

TEST(PortalFile, RefusesAFileLargerThanAllowed) {
  QTemporaryDir Dir;
  // 2000 bytes against the 1000-byte limit passed below.
  const QString Path = Write(Dir.filePath("shot.png"), QByteArray(2000, 'x'));
  QString Error;
  EXPECT_FALSE(TakeScreenshotFile(Path, &Error, 1000));
  EXPECT_TRUE(Error.contains(QLatin1String("larger"))) << Error.toStdString();
}

} // namespace
