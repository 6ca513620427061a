/*
 * Sends each notice to the desktop notification service over D-Bus without waiting, and falls back
 * to ShowWithoutService when the bus is unconnected or the call comes back as an error. For a
 * grouped notice, the id in the service's reply is kept in shownInGroup_, so the next notice of
 * that group replaces it.
 */
#include "notify/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QUrl>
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

void DesktopNotifier::Notify(const Notice& notice) {
    const QString title = QString::fromStdString(notice.summary);
    const QString text = QString::fromStdString(notice.body);
    if (!bus_.isConnected()) {
        ShowWithoutService(title, text);
        return;
    }
    QVariantMap hints;
    if (notice.transient) hints["transient"] = true;
    if (!notice.imagePath.empty())
        hints["image-path"] =
            QUrl::fromLocalFile(QString::fromStdString(notice.imagePath)).toString();
    // A notice without a group sends 0, which asks for a new notice; operator[] also gives 0 for a
    // group that has had no answer yet. Example: the first song notice sends 0, the service
    // answers 7, and the next song notice sends 7.
    const uint replaces = notice.group.empty() ? 0u : shownInGroup_[notice.group];
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    // Arguments follow the order of the service's Notify method: app name, id to replace, icon,
    // summary, body, no actions, hints, timeout.
    call << QStringLiteral("Tamboro") << replaces << QStringLiteral("tamboro") << title << text
         << QStringList() << hints << kServerDefaultTimeout;
    // Never waits: a missing service answers with an error, which the fallback takes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Title, text and group are captured by value, because the notice may be gone by the time the
    // reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, text, group = notice.group] {
                // Deleted later rather than at once, since the watcher is still emitting this
                // signal.
                watcher->deleteLater();
                if (watcher->isError()) {
                    ShowWithoutService(title, text);
                    return;
                }
                if (!group.empty())
                    shownInGroup_[group] = QDBusPendingReply<uint>(*watcher).argumentAt<0>();
            });
}

void DesktopNotifier::ShowWithoutService(const QString& summary, const QString& body) {
    // An empty std::function would throw if called, so it is tested before use.
    QSystemTrayIcon* icon = trayIcon_ ? trayIcon_() : nullptr;
    if (icon && icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
        QSystemTrayIcon::supportsMessages()) {
        icon->showMessage(summary, body, QSystemTrayIcon::Information);
        return;
    }
    std::fprintf(stderr, "tamboro: %s: %s\n", qUtf8Printable(summary), qUtf8Printable(body));
}
