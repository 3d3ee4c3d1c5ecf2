/*
 * Asks the freedesktop Screenshot portal on the session bus for a picture without a dialog, waits
 * for its answer, then reads and deletes the file the portal wrote. Take works out the request
 * object's path before the call and subscribes TResponse to that path's Response signal, then runs
 * TResponse's event loop until the signal or a timer ends it. TDisconnect removes the subscription
 * on every return. TakeScreenshotFile checks the folder by name and the file through its open
 * descriptor before reading, and deletes the name only if it still denotes that same file. Offered
 * only reads the portal's version property.
 */
#include "platform/wayland/PortalScreenshot.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// A substring match, case-insensitive, so "ubuntu:GNOME" counts as GNOME.
bool IsGnome() {
  return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno; for example "open: No such file or directory".
QString Errno(const char* What) {
  return QStringLiteral("%1: %2").arg(QLatin1String(What), QString::fromLocal8Bit(std::strerror(errno)));
}

// Receives the portal's answer to one request.
class TResponse : public QObject {
  Q_OBJECT
public:
  QEventLoop Loop;
  bool Answered = false;
  // Starts at 2 so that an unanswered request never reads as success (0) or as cancelled by the
  // user (1).
  uint Code = 2;
  QVariantMap Results;

public Q_SLOTS:
  // The signature must match the SLOT string that Take passes to both connect and disconnect.
  // Quitting Loop wakes Take.
  void Response(uint ACode, const QVariantMap& AResults) {
    Answered = true;
    Code = ACode;
    Results = AResults;
    Loop.quit();
  }
};

} // namespace

std::optional<QByteArray> TakeScreenshotFile(const QString& Path, QString* Error, qint64 MaxBytes) {
  // Every refusal names the path, and the file is left in place.
  auto Refuse = [&](const QString& Why) -> std::optional<QByteArray> {
    if (Error)
      *Error = QStringLiteral("the screenshot file %1 is not read: %2").arg(Path, Why);
    return std::nullopt;
  };
  if (!QFileInfo(Path).isAbsolute())
    return Refuse(QStringLiteral("not an absolute path"));
  const QByteArray Native = QFile::encodeName(Path);
  const QByteArray Folder = QFile::encodeName(QFileInfo(Path).absolutePath());
  // Nobody else may put another file under this name: a folder of this
  // user that only it can write, or one with the sticky bit (/tmp), where
  // only a file's owner can remove or rename it.
  struct stat FolderState {};
  if (stat(Folder.constData(), &FolderState) != 0)
    return Refuse(Errno("its folder"));
  // A folder passes when it is a directory, and either nobody but its owner can write it or it has
  // the sticky bit, and it belongs to this user or to root. Example: /tmp with mode 1777 owned by
  // root passes, and a folder with mode 0775 owned by another user fails.
  const bool OthersWrite = FolderState.st_mode & (S_IWGRP | S_IWOTH);
  if (!S_ISDIR(FolderState.st_mode) || (OthersWrite && !(FolderState.st_mode & S_ISVTX)) ||
      (FolderState.st_uid != getuid() && FolderState.st_uid != 0))
    return Refuse(QStringLiteral("others can replace files in its folder"));
  // O_NOFOLLOW makes open fail with ELOOP when the name is a symbolic link. O_NONBLOCK keeps open
  // from waiting on a FIFO, which fstat then rejects as not a regular file.
  const int Fd = open(Native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0)
    return Refuse(errno == ELOOP ? QStringLiteral("it is a symbolic link") : Errno("open"));
  // Closes the descriptor on every return from here on.
  struct TCloser {
    int Fd;
    ~TCloser() { close(Fd); }
  } Closer{Fd};
  // These checks run on the open descriptor, so they describe the file being read, whatever the
  // name is made to point to afterwards.
  struct stat State {};
  if (fstat(Fd, &State) != 0)
    return Refuse(Errno("fstat"));
  if (!S_ISREG(State.st_mode))
    return Refuse(QStringLiteral("not a regular file"));
  if (State.st_uid != getuid())
    return Refuse(QStringLiteral("it belongs to another user"));
  if (State.st_mode & (S_IWGRP | S_IWOTH))
    return Refuse(QStringLiteral("others may write it"));
  // A second hard link would let the file's contents outlive the unlink below under another name.
  if (State.st_nlink != 1)
    return Refuse(QStringLiteral("it has other names"));
  if (State.st_size > MaxBytes)
    return Refuse(QStringLiteral("larger than %1 bytes").arg(MaxBytes));
  // Sized from fstat first. The loop grows the buffer whenever it is full, because the file may
  // have grown since then. Growth stops at MaxBytes + 1, so one byte past the limit is enough to
  // refuse. Example: with st_size 0, the first pass resizes to min(4096, MaxBytes + 1).
  QByteArray Data;
  Data.resize(qsizetype(State.st_size));
  qsizetype Done = 0;
  for (;;) {
    if (Done == Data.size())
      Data.resize(std::min<qsizetype>(Data.size() * 2 + 4096, MaxBytes + 1));
    const ssize_t Got = read(Fd, Data.data() + Done, size_t(Data.size() - Done));
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0)
      return Refuse(Errno("read"));
    // A zero-byte read is end of file.
    if (Got == 0)
      break;
    Done += Got;
    if (Done > MaxBytes)
      return Refuse(QStringLiteral("larger than %1 bytes").arg(MaxBytes));
  }
  Data.resize(Done);
  // Deleted once read, and only if the name still is the file read.
  struct stat Now {};
  // The file is unlinked only when lstat succeeds and finds the same device and inode. When lstat
  // fails, or the name now denotes another file, the name is left alone and the data is still
  // returned.
  if (lstat(Native.constData(), &Now) == 0 && Now.st_dev == State.st_dev && Now.st_ino == State.st_ino &&
      unlink(Native.constData()) != 0)
    return Refuse(Errno("unlink"));
  return Data;
}

// Any ordinary reply counts as offered. Calling the service is also what lets the bus start it.
// Limit becomes the call's timeout in milliseconds.
bool TPortalScreenshot::Offered(std::chrono::milliseconds Limit, QString* Why) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) {
    if (Why)
      *Why = QStringLiteral("no session bus");
    return false;
  }
  QDBusMessage Get = QDBusMessage::createMethodCall(
      PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  Get << ScreenshotInterface << QStringLiteral("version");
  const QDBusMessage Reply = Bus.call(Get, QDBus::Block, int(Limit.count()));
  if (Reply.type() != QDBusMessage::ReplyMessage) {
    if (Why)
      *Why = QStringLiteral("no screenshot portal (%1)").arg(Reply.errorMessage());
    return false;
  }
  return true;
}

QImage TPortalScreenshot::Take(std::chrono::milliseconds Limit, QString* Error) {
  auto Fail = [Error](const QString& Why) {
    if (Error)
      *Error = Why;
    return QImage();
  };
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected())
    return Fail(QStringLiteral("세션 버스에 연결할 수 없어 화면을 캡처할 수 없습니다."));
  // The request's object path is known before the call, so its answer
  // cannot come before Korvex listens for it.
  static QAtomicInt Counter;
  // Unique within this process (pid plus an atomic counter), for example "korvex1234_0".
  const QString Token = QStringLiteral("korvex%1_%2").arg(getpid()).arg(Counter.fetchAndAddRelaxed(1));
  // The portal builds the request path from the caller's unique bus name without its colon and
  // with dots turned into underscores: ":1.42" becomes "1_42", giving
  // .../request/1_42/korvex1234_0.
  QString Sender = Bus.baseService().mid(1);
  Sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString RequestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(Sender, Token);
  TResponse Response;
  // Subscribing before the Screenshot call means an answer that comes quickly is not lost.
  if (!Bus.connect(PortalService, RequestPath, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), &Response, SLOT(Response(uint, QVariantMap))))
    return Fail(QStringLiteral("화면 캡처 포털의 응답을 받을 수 없습니다: %1").arg(Bus.lastError().message()));
  // It is declared after Response and RequestPath, so it is destroyed before them and still holds
  // valid references when it disconnects.
  struct TDisconnect {
    QDBusConnection& Bus;
    const QString& Path;
    TResponse& Receiver;
    ~TDisconnect() {
      Bus.disconnect(PortalService, Path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                     &Receiver, SLOT(Response(uint, QVariantMap)));
    }
  } Disconnect{Bus, RequestPath, Response};

  QDBusMessage Call =
      QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface, QStringLiteral("Screenshot"));
  QVariantMap Options;
  Options.insert(QStringLiteral("handle_token"), Token);
  Options.insert(QStringLiteral("interactive"), false);
  Options.insert(QStringLiteral("modal"), false);
  // An empty parent-window handle: there is no window to attach a dialog to.
  Call << QString() << Options;
  // This reply only accepts the request. The picture's location comes later in the Response
  // signal.
  const QDBusMessage Reply = Bus.call(Call, QDBus::Block, int(Limit.count()));
  if (Reply.type() != QDBusMessage::ReplyMessage)
    return Fail(QStringLiteral("화면 캡처 포털이 요청을 받지 않았습니다: %1").arg(Reply.errorMessage()));
  QTimer Timeout;
  Timeout.setSingleShot(true);
  QObject::connect(&Timeout, &QTimer::timeout, &Response.Loop, &QEventLoop::quit);
  // GNOME's question to the user waits for the user: a minute for it.
  Timeout.start(IsGnome() ? std::max<qint64>(Limit.count(), 60000) : Limit.count());
  // The signal may already have been handled. Entering the loop then would only wait out the
  // timer.
  if (!Response.Answered)
    Response.Loop.exec();
  if (!Response.Answered)
    return Fail(QStringLiteral("화면 캡처 포털이 %1초 안에 응답하지 않았습니다.").arg(Timeout.interval() / 1000));
  // Code 1 means the user refused or cancelled. On GNOME the message tells the user to allow
  // screen capture in the one-time prompt.
  if (Response.Code == 1)
    return Fail(IsGnome() ? QStringLiteral("화면 캡처가 허용되지 않았습니다. GNOME은 Korvex가 처음 화면을 캡처할 때 "
                                           "한 번 허용 여부를 묻습니다. 다시 번역하고 그 창에서 '허용'을 누르세요.")
                          : QStringLiteral("화면 캡처가 취소되었습니다."));
  if (Response.Code != 0)
    return Fail(QStringLiteral("화면 캡처 포털이 화면을 캡처하지 못했습니다 (응답 %1).").arg(Response.Code));
  const QUrl Uri(Response.Results.value(QStringLiteral("uri")).toString());
  if (!Uri.isLocalFile())
    return Fail(QStringLiteral("화면 캡처 포털이 알 수 없는 위치를 알려 왔습니다: %1").arg(Uri.toString()));
  QString Why;
  const std::optional<QByteArray> Data = TakeScreenshotFile(Uri.toLocalFile(), &Why);
  if (!Data)
    return Fail(QStringLiteral("화면 캡처 파일을 안전하게 읽을 수 없습니다 (%1).").arg(Why));
  // The image format is detected from the bytes. Converting to RGB32 drops any alpha channel.
  QImage Picture = QImage::fromData(*Data);
  if (Picture.isNull())
    return Fail(QStringLiteral("화면 캡처 파일이 그림이 아닙니다 (%1 바이트).").arg(Data->size()));
  return Picture.convertToFormat(QImage::Format_RGB32);
}

#include "PortalScreenshot.moc"
