#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// One Tamboro a user: a later start hands its addresses to the running one and ends. Over the
// session bus the running one is reached through its MPRIS name; without a bus, through a local
// socket of the login session that only this user may open.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `socketName` names the local socket; the program uses DefaultSocketName().
    explicit SingleInstance(QString socketName = DefaultSocketName());

    static QString DefaultSocketName();

    // Gives a running instance the addresses and brings it to the front; false when none runs.
    bool HandOver(const QStringList& addresses) const;
    // Starts answering later starts; they arrive as handedOver.
    bool Listen();

  signals:
    void handedOver(const QStringList& addresses);

  private:
    bool HandOverOnBus(const QStringList& addresses) const;
    bool HandOverOnSocket(const QStringList& addresses) const;
    void Receive();

    QString socketName_;
    QLocalServer server_;
};
