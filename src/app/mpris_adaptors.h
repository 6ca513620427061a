/*
 * Exposes the player on D-Bus through three QtDBus adaptors, each parented to the MprisService so
 * that registering the service with ExportAdaptors publishes all of them. Every property getter,
 * setter and slot forwards to the service. The only values decided here are constants: quit and
 * raise are allowed, there is no track list, the rate is fixed at 1.0, and CanControl, CanGoNext
 * and CanGoPrevious are true. The service's Seeked signal is relayed as the bus signal, and the
 * third interface takes another start's addresses.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "app/mpris_service.h"

// The two MPRIS 2 interfaces as QtDBus exports them; each call and property goes to the
// service.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    explicit MprisRootAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), service_(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    // With this false, clients do not look for a TrackList interface, and none is exported here.
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tamboro"); }
    QString desktopEntry() const { return QStringLiteral("tamboro"); }
    QStringList supportedUriSchemes() const { return MprisService::UriSchemes(); }
    QStringList supportedMimeTypes() const { return MprisService::MimeTypes(); }

  public slots:
    void Raise() { service_.Raise(); }
    void Quit() { service_.Quit(); }

  private:
    MprisService& service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
  public:
    explicit MprisPlayerAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), service_(service) {
        // Relays the service's Seeked, already converted to microseconds, so that QtDBus emits it
        // on the Player interface.
        connect(&service, &MprisService::Seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return service_.PlaybackStatus(); }
    // Serves Rate, MinimumRate and MaximumRate alike; with the minimum equal to the maximum, a
    // client has no range to offer.
    double rate() const { return 1.0; }
    void setRate(double) {}  // one speed only
    QVariantMap metadata() const { return service_.Metadata(); }
    double volume() const { return service_.Volume(); }
    void setVolume(double volume) { service_.SetVolume(volume); }
    qlonglong position() const { return service_.Position(); }
    // Also serves CanPause, so pausing is offered exactly when playing is.
    bool canPlay() const { return service_.CanPlay(); }
    bool canSeek() const { return service_.CanSeek(); }
    // Backs CanControl, CanGoNext and CanGoPrevious, so next and previous are offered even when
    // nothing is loaded.
    bool canControl() const { return true; }
    QString loopStatus() const { return service_.LoopStatus(); }
    void setLoopStatus(const QString& status) { service_.SetLoopStatus(status); }
    bool shuffle() const { return service_.Shuffle(); }
    void setShuffle(bool on) { service_.SetShuffle(on); }

  public slots:
    void Next() { service_.Next(); }
    void Previous() { service_.Previous(); }
    void Pause() { service_.Pause(); }
    void PlayPause() { service_.PlayPause(); }
    void Stop() { service_.Stop(); }
    void Play() { service_.Play(); }
    void Seek(qlonglong offset) { service_.Seek(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        service_.SetPosition(track, position);
    }
    // Taking the QDBusMessage as the last argument lets the slot answer with an error. When
    // OpenUri fails, Refuse sends an InvalidArgs error in place of the empty success reply.
    void OpenUri(const QString& uri, const QDBusMessage& call) {
        if (!service_.OpenUri(uri)) service_.Refuse(call, "only file, http and https play");
    }

  signals:
    void Seeked(qlonglong position);

  private:
    MprisService& service_;
};

class HandOverAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tamboro.HandOver")
  public:
    explicit HandOverAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), service_(service) {}

  public slots:
    // The whole list is forwarded in one piece, and the service re-emits it as handedOver.
    void Open(const QStringList& addresses) { service_.HandOver(addresses); }

  private:
    MprisService& service_;
};
