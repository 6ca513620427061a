#include "app/single_instance.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLocalSocket>

#include "app/mpris_service.h"

namespace {

constexpr int kTimeoutMs = 3000;

QDBusMessage RunningPlayerCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                          interface, method);
}

}  // namespace

SingleInstance::SingleInstance(QString socketName) : socketName_(std::move(socketName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::Receive);
}

// Each login session has a runtime folder of its own; the temporary folder, shared by all of a
// user's sessions, is only the fallback.
QString SingleInstance::DefaultSocketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + "/tamboro.socket";
    return QString("tamboro-%1").arg(getuid());
}

bool SingleInstance::HandOver(const QStringList& addresses) const {
    return HandOverOnBus(addresses) || HandOverOnSocket(addresses);
}

// On a connection of its own, closed after: the shared one would wait for an application's event
// loop to deliver its messages, and the hand-over comes before there is one.
bool SingleInstance::HandOverOnBus(const QStringList& addresses) const {
    const QString name = QStringLiteral("tamboro-hand-over");
    bool handed = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected() && bus.interface()->isServiceRegistered(MprisService::kServiceName)) {
            // In one call, so that the running one takes them as one command: one notice names
            // every file refused.
            QDBusMessage open = RunningPlayerCall(MprisService::kHandOverInterface, "Open");
            open << addresses;
            bus.call(open, QDBus::Block, kTimeoutMs);
            handed = true;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return handed;
}

// One address a line; an empty message only brings the window to the front.
bool SingleInstance::HandOverOnSocket(const QStringList& addresses) const {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(addresses.join('\n').toUtf8() + '\n');
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool SingleInstance::Listen() {
    if (server_.listen(socketName_)) return true;
    // A socket left behind by an instance that did not end cleanly.
    QLocalServer::removeServer(socketName_);
    return server_.listen(socketName_);
}

void SingleInstance::Receive() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            const QString text = QString::fromUtf8(socket->readAll());
            emit handedOver(text.split('\n', Qt::SkipEmptyParts));
        });
    }
}
