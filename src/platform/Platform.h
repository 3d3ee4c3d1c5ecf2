#pragma once

#include <QEvent>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/GlobalTypes.h"

class QWidget;
class TOcrService;

// Repaints of the screen since the watch began, as the window system reports
// them. Korvex starts one before it uncovers what lies beneath its own
// windows, so that it copies the screen as soon as that has been redrawn,
// and no sooner.
class TRepaintWatch {
public:
  virtual ~TRepaintWatch() = default;
  // Returns true once every pixel of Region (screen pixels) has been drawn
  // since the watch began and then nothing within Region has been drawn for
  // a quiet time (RepaintQuietTime or more): what the programs beneath
  // draw, not just the first fill. Uncovering a window makes the window
  // system fill it with its background at once, and the program draws its
  // text on that only a moment later. Returns false once Limit has passed
  // first (the region is then not yet drawn, or still changing: a video).
  virtual bool WaitUntilRepainted(const QRegion& Region, std::chrono::milliseconds Limit) = 0;
};

// How long a repainted region must stay untouched before its repaint counts
// as done (see TRepaintWatch), while the processors are idle; longer, up to
// four times this, while other programs keep them busy, since the program
// beneath then waits longer to be scheduled. Every wait for a repaint costs
// at least this.
inline constexpr std::chrono::milliseconds RepaintQuietTime(5);

// Modifier flags of a hotkey registration.
inline constexpr uint32_t MOD_ALT = 0x1;
inline constexpr uint32_t MOD_CONTROL = 0x2;
inline constexpr uint32_t MOD_SHIFT = 0x4;

// What a window receives when one of its hotkeys is pressed, wherever the
// keyboard focus is: the identifier it registered the hotkey with.
class THotKeyEvent : public QEvent {
public:
  explicit THotKeyEvent(uint32_t AId) : QEvent(EventType()), Id(AId) {}
  static QEvent::Type EventType() {
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
  }
  const uint32_t Id;
};

// The one interface to the desktop. Everything above src/platform reaches the
// screen, the pointer, the keyboard state and window transparency through it,
// so the controller runs unchanged on a real X server and on the in-memory
// fake used by tests.
class TPlatform {
public:
  // Keys and buttons whose "down now" state the selection loop polls.
  enum class TKey { LeftButton, Shift, Escape };

  virtual ~TPlatform() = default;

  virtual QSize PrimaryScreenSize() = 0;
  // Every monitor in screen pixels, the primary one first (MonitorAt in
  // Monitors.h picks the one under a point).
  virtual std::vector<TRect> Monitors() = 0;
  // The part of the primary screen not covered by panels and docks.
  virtual TRect WorkArea() = 0;
  // Where the pointer is, as far as the window system tells at once: on
  // Wayland, XWayland knows it only while it lies over an X11 window, and
  // keeps its last position otherwise. Good for tracking the pointer over
  // Korvex's own windows.
  virtual QPoint CursorPos() = 0;
  // Where the pointer is, over any window: Found runs with it on the GUI
  // thread, at once where CursorPos knows, later where the window system
  // must be asked (FindCursor in the Wayland desktop).
  virtual void FindCursor(std::function<void(QPoint)> Found) { Found(CursorPos()); }
  virtual bool IsKeyDown(TKey Key) = 0;

  // A copy of the screen pixels of Rect (Right and Bottom exclusive), in the
  // display's pixel format. Parts outside the screen come back black. Safe
  // to call from a thread other than the GUI thread (the pipeline copies on
  // its worker); copies from several threads take turns.
  virtual QImage CopyScreen(const TRect& Rect) = 0;

  // Per-window alpha 0..255. Alpha 0 must hide the window from screen copies
  // and let input through even where no compositing manager runs.
  virtual void SetWindowAlpha(QWidget* Window, int Alpha) = 0;
  // Whether a compositing manager runs, so that alpha values between 0 and
  // 255 actually blend a window with what lies beneath it.
  virtual bool IsCompositing() = 0;
  virtual int WindowAlpha(QWidget* Window) = 0;

  // Colour-key transparency: Visible is the part of the window that is not
  // the key colour. An empty optional region switches the key off (the whole
  // window is visible and takes input).
  virtual void SetWindowColorKeyRegion(QWidget* Window, const QRegion& Visible) = 0;
  virtual void ClearWindowColorKey(QWidget* Window) = 0;

  // System-wide hotkeys. The identifier of a hotkey is the atom of a name
  // (GlobalAddAtom). While registered, each press of the key with exactly
  // the modifiers (MOD_*, lock keys aside) posts a THotKeyEvent to Window;
  // holding the key down does not repeat it. VirtualKey is a Windows
  // virtual-key code, which the platform maps to its own key.
  enum class THotKeyResult {
    Registered,
    UnknownKey,  // no key of this keyboard has that code
    Taken,       // another program, or another hotkey, holds the combination
    Unavailable, // this desktop offers no global hotkeys
  };
  virtual uint32_t GlobalAddAtom(const QString& Name) = 0;
  virtual THotKeyResult RegisterHotKey(QWidget* Window, uint32_t Id, uint32_t Modifiers, uint32_t VirtualKey) = 0;
  virtual void UnregisterHotKey(QWidget* Window, uint32_t Id) = 0;
  // The desktop's own text recogniser (platform/OcrService.h); none where
  // the desktop has none, as on X11, and Korvex brings its own.
  virtual TOcrService* OcrService() { return nullptr; }
  // The frame a window manager lays around Window: none without one. Asked
  // in advance for a window not yet shown where the window manager tells.
  virtual QMargins FrameExtents(QWidget* Window) = 0;
  // Keeps a helper window (overlay, selection) off task bars, pagers and
  // window switchers, on top. Called before each show.
  virtual void KeepOffTaskbar(QWidget* Window) = 0;
  // Runs OnClose whenever the window manager asks Window to close, also
  // while a modal dialog blocks Window (Qt drops the request then).
  virtual void HandleCloseRequests(QWidget* Window, std::function<void()> OnClose) = 0;

  // The visible part that the colour key leaves, in window pixels; none
  // while the key is off.
  virtual std::optional<QRegion> WindowColorKeyRegion(QWidget* Window) = 0;

  // Whether the platform can lay a window's picture on the screen in the
  // window's place, above every window and letting all input through to
  // what lies beneath: where the window system would not put a window
  // where Korvex places it (sway places XWayland windows itself). A window
  // that takes no input then stays off the screen (Qt::WA_DontShowOnScreen)
  // and hands every frame it paints to ShowWindowPicture.
  virtual bool ShowsWindowPictures() { return false; }
  // Shows Picture, Window's client area as painted, at Geometry (screen
  // pixels), as the window itself would show: only the part its colour key
  // leaves, at its alpha (an alpha of 0 takes it off the screen and out of
  // screen copies), shown anew when either changes. False when the platform
  // cannot show it (its connection to the window system failed, say),
  // reported once: the window then shows itself. With TakesKeyboard the
  // picture takes the keyboard while shown, and the keys pressed on it go
  // to Window (see PicturesTakeKeyboard).
  virtual bool ShowWindowPicture(QWidget* /*Window*/, const QImage& /*Picture*/, const QRect& /*Geometry*/,
                                 bool /*TakesKeyboard*/) {
    return false;
  }
  // Whether a picture can take the keyboard: the Escape that closes a
  // full-screen overlay reaches its window as a QKeyEvent.
  virtual bool PicturesTakeKeyboard() { return false; }
  virtual void HideWindowPicture(QWidget* /*Window*/) {}

  // Starts watching the screen's repaints (see TRepaintWatch).
  virtual std::unique_ptr<TRepaintWatch> WatchRepaints() = 0;

  // Sends everything Korvex's windows asked of the window system so far and
  // returns once it has been carried out. Unlike QGuiApplication::sync it
  // processes no events, so no command or timer runs inside the caller.
  virtual void Sync() {}
};

// "x11" when a display is reachable, else nullptr with Error set.
std::unique_ptr<TPlatform> CreateX11Platform(QString* Error);
