/*
 * Sends sway commands over its i3-ipc Unix socket and checks each command's result. Connect
 * accepts the socket only when its peer runs as this user. Run writes the magic, a length-and-type
 * header and the payload, then reads a reply header and body, all within one shared deadline of
 * ReplyLimitMs.
 */
#include "platform/wayland/SwayIpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t RunCommand = 0;
// A reply takes sway well under a millisecond; this is for a machine under
// heavy load.
constexpr int ReplyLimitMs = 3000;
// Replies to a command are a few hundred bytes; more is not sway.
constexpr uint32_t LargestReply = 1 << 20;

// Moves Size bytes in or out, waiting up to the deadline for the socket.
bool Transfer(int Socket, char* Data, size_t Size, bool Reading, std::chrono::steady_clock::time_point Deadline) {
  // Every poll waits only for the time left until the shared deadline. Once the deadline has
  // passed, poll gets a timeout of 0 and an idle socket ends the transfer.
  while (Size > 0) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    pollfd Poll{Socket, short(Reading ? POLLIN : POLLOUT), 0};
    const int Ready = poll(&Poll, 1, int(std::max<long long>(Left, 0)));
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready <= 0)
      return false;
    // MSG_NOSIGNAL makes a closed socket give an error here instead of raising SIGPIPE.
    const ssize_t Done = Reading ? recv(Socket, Data, Size, 0) : send(Socket, Data, Size, MSG_NOSIGNAL);
    if (Done < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    // A recv result of 0 means sway closed the socket.
    if (Done <= 0)
      return false;
    Data += Done;
    Size -= size_t(Done);
  }
  return true;
}

} // namespace

std::unique_ptr<TSwayIpc> TSwayIpc::Connect() {
  const QByteArray Path = qgetenv("SWAYSOCK");
  sockaddr_un Address{};
  // sun_path must keep room for a terminating zero byte, which the zeroed Address provides.
  if (Path.isEmpty() || size_t(Path.size()) >= sizeof(Address.sun_path))
    return nullptr;
  const int Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0)
    return nullptr;
  Address.sun_family = AF_UNIX;
  std::memcpy(Address.sun_path, Path.constData(), size_t(Path.size()));
  if (connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
    close(Socket);
    return nullptr;
  }
  // Only a sway of this user drives Korvex's windows.
  ucred Peer{};
  socklen_t PeerSize = sizeof(Peer);
  if (getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Peer, &PeerSize) != 0 || Peer.uid != getuid()) {
    close(Socket);
    return nullptr;
  }
  return std::unique_ptr<TSwayIpc>(new TSwayIpc(Socket));
}

TSwayIpc::~TSwayIpc() { close(FSocket); }

bool TSwayIpc::Run(const QString& Command, QString* Error) {
  auto Fail = [Error](const QString& Why) {
    if (Error)
      *Error = Why;
    return false;
  };
  const QByteArray Payload = Command.toUtf8();
  QByteArray Message(Magic, sizeof(Magic));
  // Both header fields are in host byte order, as i3-ipc expects. Example: "nop" gives size 3 and
  // type 0, so the message is 6 + 8 + 3 = 17 bytes.
  const uint32_t Header[2] = {uint32_t(Payload.size()), RunCommand};
  Message.append(reinterpret_cast<const char*>(Header), sizeof(Header));
  Message.append(Payload);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyLimitMs);
  if (!Transfer(FSocket, Message.data(), size_t(Message.size()), false, Deadline))
    return Fail(QStringLiteral("sway takes no command"));
  // 6 bytes of magic, then a 4-byte size and a 4-byte type.
  char ReplyHeader[sizeof(Magic) + 8];
  if (!Transfer(FSocket, ReplyHeader, sizeof(ReplyHeader), true, Deadline) ||
      std::memcmp(ReplyHeader, Magic, sizeof(Magic)) != 0)
    return Fail(QStringLiteral("sway did not answer"));
  uint32_t Size = 0, Type = 0;
  std::memcpy(&Size, ReplyHeader + sizeof(Magic), 4);
  std::memcpy(&Type, ReplyHeader + sizeof(Magic) + 4, 4);
  // The size is checked before the body is allocated or read.
  if (Size > LargestReply || Type != RunCommand)
    return Fail(QStringLiteral("sway's answer is not one to a command"));
  QByteArray Reply(int(Size), '\0');
  if (!Transfer(FSocket, Reply.data(), Size, true, Deadline))
    return Fail(QStringLiteral("sway's answer broke off"));
  // One result per command of the line: all must have succeeded.
  const QJsonArray Results = QJsonDocument::fromJson(Reply).array();
  if (Results.isEmpty())
    return Fail(QStringLiteral("sway's answer cannot be read"));
  for (const QJsonValue& Result : Results)
    if (!Result.toObject().value(QStringLiteral("success")).toBool())
      return Fail(Result.toObject().value(QStringLiteral("error")).toString());
  return true;
}
