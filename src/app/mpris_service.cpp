/*
 * Implements the MPRIS player behind the adaptors by reading the main window's player, menu items
 * and volume knob, and by calling the transport, queue and advance routines the window itself
 * uses. The constructor creates the three adaptors as children. Register exports them and only
 * then stores the bus, so AnnounceChanges stays silent until registration succeeds. Change reports
 * work by diffing: PlayerProperties takes a snapshot, and AnnounceChanges sends only the entries
 * that differ from the last snapshot sent. Track ids are a counter that grows whenever the
 * player's URL differs from the one last seen.
 */
#include "app/mpris_service.h"

#include <QDBusMessage>
#include <QUrl>

#include "app/mpris_adaptors.h"
#include "app/tamboro_app.h"
#include "state/media_player.h"

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// Bus times are in microseconds and the player's in seconds: 2.5 s becomes 2500000.
constexpr double kMicroseconds = 1e6;

}  // namespace

// bus_ starts as an unnamed connection that is not connected, so announcements are skipped until
// Register succeeds.
MprisService::MprisService(TamboroApp& app) : app_(app), bus_(QString()) {
    // Each adaptor takes the service as its QObject parent and is deleted with it, so no pointer
    // needs keeping.
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);
    new HandOverAdaptor(*this);
    MediaPlayer& player = app_.window.MP3播放器;
    connect(&player, &MediaPlayer::PlayStateChange, this, &MprisService::AnnounceChanges);
    connect(&player, &MediaPlayer::Seeked, this,
            [this](double seconds) { emit Seeked(qlonglong(seconds * kMicroseconds)); });
    // After the event map's own handlers have moved the knob and set the volume, or toggled a
    // play setting.
    connect(app_.window.音量拖动, &PictureButton::mouseMoved, this, &MprisService::AnnounceChanges);
    connect(app_.window.开启连播, &MenuItem::chosen, this, &MprisService::AnnounceChanges);
    connect(app_.window.随即播放, &MenuItem::chosen, this, &MprisService::AnnounceChanges);
    // A local file's tags come after its start, from a worker.
    app_.nowPlaying.OnTagsRead([this] { AnnounceChanges(); });
}

MprisService::~MprisService() {
    // Clears the tags callback so a later tag read cannot call into a destroyed service.
    app_.nowPlaying.OnTagsRead({});
}

bool MprisService::Register(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus.registerService(kServiceName)) {
        // If the name cannot be taken, the object registration is undone so that nothing stays
        // exported without a name.
        bus.unregisterObject(kObjectPath);
        return false;
    }
    bus_ = bus;
    // The current values count as already announced, so the first PropertiesChanged carries only
    // later changes.
    announced_ = PlayerProperties();
    return true;
}

QStringList MprisService::UriSchemes() {
    return {"file", "http", "https"};
}

QStringList MprisService::MimeTypes() {
    // A comma-separated list fixed at build time; empty pieces, such as one after a trailing
    // comma, are dropped.
    return QString(TAMBORO_MIME_TYPES).split(',', Qt::SkipEmptyParts);
}

void MprisService::Raise() {
    app_.chrome.BringToFront();
}

void MprisService::Quit() {
    app_.EndProgram();
}

// The pause button plays whatever is not playing; with nothing loaded it would ask for a file,
// which a media key should not.
void MprisService::Play() {
    const int state = app_.window.MP3播放器.playState();
    // Undefined means nothing is loaded; a song already playing, buffering or transitioning is
    // left alone, so Play never acts as a toggle.
    if (state != Undefined && state != Playing && state != Buffering && state != Transitioning)
        app_.transport.PlayOrPause();
}

void MprisService::Pause() {
    // A playing song pauses through the window's toggle. One still loading is paused on the player
    // controls directly, because the toggle plays whatever is not playing.
    const int state = app_.window.MP3播放器.playState();
    if (state == Playing)
        app_.transport.PlayOrPause();
    else if (state == Buffering || state == Transitioning)
        app_.state.playerControls->pause();
}

void MprisService::PlayPause() {
    const int state = app_.window.MP3播放器.playState();
    // Loading states go through Pause so they pause rather than toggle; with nothing loaded,
    // nothing happens.
    if (state == Buffering || state == Transitioning)
        Pause();
    else if (state != Undefined)
        app_.transport.PlayOrPause();
}

void MprisService::Stop() {
    app_.transport.StopPlayback();
}

void MprisService::Next() {
    // The gapless advance is cancelled first, as the window's next and previous commands do.
    app_.gaplessAdvance.Cancel();
    app_.autoAdvance.AdvanceToNextSong();
}

void MprisService::Previous() {
    app_.gaplessAdvance.Cancel();
    app_.queueControl.Previous();
}

// Beyond the end counts as the next song.
void MprisService::Seek(qlonglong offset) {
    MediaPlayer& player = app_.window.MP3播放器;
    const double position = player.currentPosition();
    const double length = player.mediaLength();
    // A negative position or length means the player has none, and the seek is ignored.
    if (position < 0 || length < 0) return;
    // Position 30 s with offset 5000000 gives 35 s; for a 32 s song that passes the end, so the
    // next song plays instead.
    const double target = position + offset / kMicroseconds;
    if (target > length)
        Next();
    else
        player.seek(target);
}

void MprisService::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    MediaPlayer& player = app_.window.MP3播放器;
    const double target = position / kMicroseconds;
    // A stale track id or a target outside the song is ignored. Calling TrackId here also counts
    // up if the URL has changed since the last read.
    if (track != TrackId() || target < 0 || target > player.mediaLength()) return;
    player.seek(target);
}

bool MprisService::OpenUri(const QString& uri) {
    return app_.transport.PlayUri(QUrl(uri));
}

void MprisService::Refuse(const QDBusMessage& call, const QString& why) {
    // Marking the reply delayed stops QtDBus from sending its own success reply after the slot
    // returns, so only this error reaches the caller.
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(QDBusError::InvalidArgs, why));
}

QString MprisService::PlaybackStatus() const {
    // Buffering and transitioning report as Playing, matching Play and PlayPause, which treat them
    // as already playing.
    switch (app_.window.MP3播放器.playState()) {
        case Playing:
        case Buffering:
        case Transitioning:
            return "Playing";
        case Paused:
            return "Paused";
        default:
            return "Stopped";
    }
}

QDBusObjectPath MprisService::TrackId() const {
    // The mutable fields let this const getter notice a change: the first read after a new URL
    // gets the next number, as in /track/1 then /track/2.
    const std::string url = app_.window.MP3播放器.URL();
    if (url != trackUrl_) {
        trackUrl_ = url;
        ++track_;
    }
    return QDBusObjectPath(QString("/org/mpris/MediaPlayer2/track/%1").arg(track_));
}

// A catalogue song from its row, a local file from its tags.
QVariantMap MprisService::Metadata() const {
    const MediaPlayer& player = app_.window.MP3播放器;
    // With no URL loaded, the map is sent empty.
    if (player.URL().empty()) return {};
    QVariantMap metadata{{"mpris:trackid", QVariant::fromValue(TrackId())}};
    const TrackInfo track = app_.nowPlaying.Known();
    metadata["xesam:title"] = QString::fromStdString(track.title);
    if (!track.artist.empty())
        metadata["xesam:artist"] = QStringList{QString::fromStdString(track.artist)};
    if (!track.album.empty()) metadata["xesam:album"] = QString::fromStdString(track.album);
    if (!track.artPath.empty())
        metadata["mpris:artUrl"] =
            QUrl::fromLocalFile(QString::fromStdString(track.artPath)).toString();
    if (track.lengthSeconds >= 0)
        metadata["mpris:length"] = qlonglong(track.lengthSeconds * kMicroseconds);
    // ShownAddress gives the address shown to the user for the player's URL. A result with no
    // scheme is taken as a local path and turned into a file URL.
    const QUrl url(QString::fromStdString(app_.catalogue.ShownAddress(player.URL())));
    metadata["xesam:url"] =
        url.scheme().isEmpty() ? QUrl::fromLocalFile(url.toString()).toString() : url.toString();
    return metadata;
}

double MprisService::Volume() const {
    return app_.volume.VolumeFraction();
}

void MprisService::SetVolume(double volume) {
    app_.volume.SetVolumeFraction(volume);
    AnnounceChanges();
}

qlonglong MprisService::Position() const {
    // An unknown, negative position reads as 0.
    return qlonglong(std::max(app_.window.MP3播放器.currentPosition(), 0.0) * kMicroseconds);
}

bool MprisService::CanPlay() const {
    return !app_.window.MP3播放器.URL().empty();
}

bool MprisService::CanSeek() const {
    const MediaPlayer& player = app_.window.MP3播放器;
    return player.mediaLength() >= 0 && player.currentPosition() >= 0;
}

QString MprisService::LoopStatus() const {
    return app_.window.开启连播->checked() ? "Playlist" : "None";
}

// A single song is never repeated: "Track" is not offered and changes nothing.
void MprisService::SetLoopStatus(const QString& status) {
    if (status != "Playlist" && status != "None") return;
    // With random play on, the menu's continuous-play item first turns random play off.
    for (int step = 0; step < 3 && LoopStatus() != status; ++step)
        app_.autoAdvance.ToggleContinuousPlay();
    AnnounceChanges();
}

bool MprisService::Shuffle() const {
    return app_.window.随即播放->checked();
}

void MprisService::SetShuffle(bool on) {
    // The change is announced even when nothing was toggled; the diff in AnnounceChanges then
    // sends nothing.
    if (Shuffle() != on) app_.autoAdvance.ToggleRandomPlay();
    AnnounceChanges();
}

QVariantMap MprisService::PlayerProperties() const {
    return {{"PlaybackStatus", PlaybackStatus()},
            {"Metadata", Metadata()},
            {"Volume", Volume()},
            {"CanPlay", CanPlay()},
            {"CanPause", CanPlay()},
            {"CanSeek", CanSeek()},
            {"LoopStatus", LoopStatus()},
            {"Shuffle", Shuffle()}};
}

void MprisService::AnnounceChanges() {
    if (!bus_.isConnected()) return;
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    announced_ = now;
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    // The PropertiesChanged arguments are the interface name, the changed values, and an empty
    // list of invalidated names.
    signal << QString(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
}
