#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <optional>

// Reads the picture file a screenshot portal wrote, at once, and deletes it.
// The file must be a regular file (not a link: opened with O_NOFOLLOW) of
// this user, that nobody else may write, with no other name, in a folder
// where nobody else can replace it; otherwise nothing is read, the file is
// left alone, and Error says why. At most MaxBytes are read.
std::optional<QByteArray> TakeScreenshotFile(const QString& Path, QString* Error, qint64 MaxBytes = 512 << 20);

// The Screenshot portal (org.freedesktop.portal.Screenshot) on the session
// bus, asked without any dialog of its own (interactive = false). GNOME asks
// the user once whether Korvex may take screenshots.
class TPortalScreenshot {
public:
  // Whether the session bus offers the portal, asked within Limit; starts
  // the portal through D-Bus activation when it does not run yet.
  static bool Offered(std::chrono::milliseconds Limit, QString* Why = nullptr);

  // A picture of the whole desktop, its top-left corner at the layout's;
  // a null image with Error set (in Korean, for the user) when the portal
  // refused, failed or did not answer within Limit. Safe to call from any
  // thread; it runs a local event loop while it waits.
  static QImage Take(std::chrono::milliseconds Limit, QString* Error);
};
