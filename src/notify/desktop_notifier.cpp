#include "notify/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <cstdio>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// The service's own default time before the notice goes.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, std::function<QSystemTrayIcon*()> trayIcon)
    : bus_(std::move(bus)), trayIcon_(std::move(trayIcon)) {}

void DesktopNotifier::Notify(const std::string& summary, const std::string& body) {
    const QString title = QString::fromStdString(summary);
    const QString text = QString::fromStdString(body);
    if (!bus_.isConnected()) {
        ShowWithoutService(title, text);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    call << QStringLiteral("Tamboro") << 0u << QStringLiteral("tamboro") << title << text
         << QStringList() << QVariantMap() << kServerDefaultTimeout;
    // Never waits: a missing service answers with an error, which the fallback takes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, text] {
        watcher->deleteLater();
        if (watcher->isError()) ShowWithoutService(title, text);
    });
}

void DesktopNotifier::ShowWithoutService(const QString& summary, const QString& body) {
    QSystemTrayIcon* icon = trayIcon_ ? trayIcon_() : nullptr;
    if (icon && icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
        QSystemTrayIcon::supportsMessages()) {
        icon->showMessage(summary, body, QSystemTrayIcon::Information);
        return;
    }
    std::fprintf(stderr, "tamboro: %s: %s\n", qUtf8Printable(summary), qUtf8Printable(body));
}
