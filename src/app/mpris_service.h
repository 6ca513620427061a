#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class TamboroApp;

// The program on the session bus as an MPRIS 2 player, so that the desktop's media keys and
// tools such as playerctl drive it. Every action goes through the routine the window's own
// control uses; times on the bus are in microseconds.
class MprisService : public QObject {
    Q_OBJECT
  public:
    static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.tamboro";
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
    // Beside the two MPRIS interfaces: a later start hands over all its addresses in one call.
    static constexpr char kHandOverInterface[] = "org.tamboro.HandOver";

    explicit MprisService(TamboroApp& app);
    ~MprisService() override;
    // Exports the player on `bus` under its name; false, quietly, when there is no bus or the
    // name is held by another program.
    bool Register(QDBusConnection bus);

    static QStringList UriSchemes();
    static QStringList MimeTypes();

    void Raise();
    void Quit();

    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    // Plays a local file or an http/https address; false for anything else.
    bool OpenUri(const QString& uri);
    // The addresses of a later start, all together, as on its command line.
    void HandOver(const QStringList& addresses) { emit handedOver(addresses); }
    // Answers `call` with an invalid-argument error instead of its normal reply.
    void Refuse(const QDBusMessage& call, const QString& why);

    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong Position() const;
    bool CanPlay() const;
    bool CanSeek() const;
    // Continuous play is the "Playlist" loop and random play the shuffle; both are read from and
    // set through the list menu's own items and routines, so they are stored as the menu stores
    // them.
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    bool Shuffle() const;
    void SetShuffle(bool on);

  signals:
    void handedOver(const QStringList& addresses);
    void Seeked(qlonglong position);

  private:
    QDBusObjectPath TrackId() const;
    QVariantMap PlayerProperties() const;
    // Sends PropertiesChanged with what differs from the last values sent.
    void AnnounceChanges();

    TamboroApp& app_;
    QDBusConnection bus_;
    QVariantMap announced_;
    // The track number grows whenever the player is given another address.
    mutable std::string trackUrl_;
    mutable int track_ = 0;
};
