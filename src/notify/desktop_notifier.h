#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <map>

#include "notify/notifier.h"

class QSystemTrayIcon;

// The desktop's notification service (org.freedesktop.Notifications on the session bus); where
// the bus has none, the tray icon's message; where there is no tray icon either, standard error.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
  public:
    // `trayIcon` gives the installed tray icon, or null.
    DesktopNotifier(QDBusConnection bus, std::function<QSystemTrayIcon*()> trayIcon);

    using Notifier::Notify;
    void Notify(const Notice& notice) override;

  private:
    void ShowWithoutService(const QString& summary, const QString& body);

    QDBusConnection bus_;
    std::function<QSystemTrayIcon*()> trayIcon_;
    // The service's id of the notice last shown in each group, which the next one replaces.
    std::map<std::string, uint> shownInGroup_;
};
