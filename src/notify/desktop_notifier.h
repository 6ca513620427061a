#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

#include "notify/notifier.h"

class QSystemTrayIcon;

// The desktop's notification service (org.freedesktop.Notifications on the session bus); where
// the bus has none, the tray icon's message; where there is no tray icon either, standard error.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
  public:
    // `trayIcon` gives the installed tray icon, or null.
    DesktopNotifier(QDBusConnection bus, std::function<QSystemTrayIcon*()> trayIcon);

    void Notify(const std::string& summary, const std::string& body) override;

  private:
    void ShowWithoutService(const QString& summary, const QString& body);

    QDBusConnection bus_;
    std::function<QSystemTrayIcon*()> trayIcon_;
};
