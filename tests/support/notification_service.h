#pragma once

// A desktop notification service on the test's session bus: it owns the name
// org.freedesktop.Notifications and records every Notify call that reaches it over the bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>
#include <vector>

class NotificationService : public QDBusVirtualObject {
  public:
    struct Notice {
        QString appName, summary, body;
        uint replacesId = 0;
        QVariantMap hints;
        uint id = 0;  // as the service answered
    };

    // False when there is no session bus or the name is taken.
    bool Register() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerVirtualObject(kPath, this)) return false;
        registered_ = bus.registerService(kName);
        return registered_;
    }
    ~NotificationService() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (registered_) bus.unregisterService(kName);
        bus.unregisterObject(kPath);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kName) return false;
        if (message.member() == "Notify" && message.arguments().size() == 8) {
            const QList<QVariant> a = message.arguments();
            // As a real service: a notice that replaces another keeps its id.
            const uint replaces = a[1].toUInt();
            const uint id = replaces ? replaces : ++lastId_;
            notices.push_back({a[0].toString(), a[3].toString(), a[4].toString(), replaces,
                               qdbus_cast<QVariantMap>(a[6]), id});
            connection.send(message.createReply(QVariant::fromValue(id)));
            return true;
        }
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QStringList{"body"}));
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    // The notices whose summary is `summary`.
    int count(const QString& summary) const {
        int n = 0;
        for (const Notice& notice : notices) n += notice.summary == summary;
        return n;
    }

    // Waits, bounded, until `count` notices of `summary` have come, then a moment for one too
    // many: true when exactly `count` came.
    bool toldExactly(const QString& summary, int count, int timeoutMs = 20000) {
        if (!QTest::qWaitFor([&] { return this->count(summary) >= count; }, timeoutMs))
            return false;
        QTest::qWait(200);
        return this->count(summary) == count;
    }

    // The body of the latest notice whose summary is `summary`; other notices (a song's) may
    // have come after it.
    QString lastBody(const QString& summary) const {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->summary == summary) return it->body;
        return {};
    }

    std::vector<Notice> notices;

  private:
    static constexpr char kName[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    bool registered_ = false;
    uint lastId_ = 0;
};
