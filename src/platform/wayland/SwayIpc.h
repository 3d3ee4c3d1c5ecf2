#pragma once

#include <QString>

#include <memory>

// Commands to sway over its IPC socket (SWAYSOCK). sway draws an XWayland
// window whatever its X11 opacity property or shape says; its own
// "opacity" command is what makes a window see-through there, in screen
// copies too.
class TSwayIpc {
public:
  // The sway of this session; nullptr when SWAYSOCK is not set or its
  // socket takes no connection.
  static std::unique_ptr<TSwayIpc> Connect();
  ~TSwayIpc();
  TSwayIpc(const TSwayIpc&) = delete;
  TSwayIpc& operator=(const TSwayIpc&) = delete;

  // Runs a command; true when sway carried it out, else false with Error
  // set (sway's own message, or why it could not be asked).
  bool Run(const QString& Command, QString* Error = nullptr);

private:
  explicit TSwayIpc(int Socket) : FSocket(Socket) {}
  int FSocket;
};
