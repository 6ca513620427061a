/*
 * Runs the play queue around the player: it feeds the queue from the queue window's table, chosen
 * rows, dropped paths, read files and playlists, keeps a history for Previous, and keeps the
 * session on disk. Queue changes schedule a save half a second later, and every five seconds while
 * playing only the position is written; both writes run through work_. Until Resume has landed,
 * sessionRead_ stays false and every save is skipped; Stop ends the timers and background work.
 */
#include "queue/queue_control.h"

#include <QFileInfo>
#include <iterator>

#include "notify/notices.h"
#include "playback/auto_advance.h"
#include "playback/file_tags.h"
#include "playback/local_files.h"
#include "playback/transport.h"
#include "queue/playlist_files.h"
#include "queue/queue_window.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/main_window.h"

namespace {

// Previous within the first seconds goes to the song before; later it restarts this one.
constexpr double kRestartAfterSeconds = 3;
// A kill loses at most this much of where the song was.
constexpr int kKeepPositionMs = 5000;
constexpr int kSaveSoonMs = 500;
constexpr char kPlaylistFilter[] = "播放列表 (*.m3u8 *.m3u *.pls *.xspf)";
constexpr char kM3u8Filter[] = "M3U8 播放列表 (*.m3u8)";
constexpr char kXspfFilter[] = "XSPF 播放列表 (*.xspf)";

// Playing, paused, buffering and transitioning count as loaded; any other state lets a queued or
// resumed song start.
bool Loaded(int state) {
    return state == Playing || state == Paused || state == Buffering || state == Transitioning;
}

}  // namespace

QueueControl::QueueControl(AppState& state, MainWindow& window, CatalogueSource& source,
                           AutoAdvance& advance, Transport& transport, Dialogs& dialogs,
                           Notices& notices)
    : state_(state),
      window_(window),
      source_(source),
      advance_(advance),
      transport_(transport),
      dialogs_(dialogs),
      notices_(notices),
      window_queue_(new QueueWindow(queue_, &window)),
      playlistDialog_{CommonDialog::Open, "打开播放列表", kPlaylistFilter, "", ""} {
    // Single-shot, so the save runs once after the delay; SaveSession stops it, so a direct save
    // cancels the pending one.
    saveSoon_.setSingleShot(true);
    saveSoon_.setInterval(kSaveSoonMs);
    QObject::connect(&saveSoon_, &QTimer::timeout, [this] { SaveSession(); });
    QObject::connect(&queue_, &PlayQueue::changed, [this] { ScheduleSave(); });
    keepPosition_.setInterval(kKeepPositionMs);
    // Writes only while playing, so a paused song's position stays as last written.
    QObject::connect(&keepPosition_, &QTimer::timeout, [this] {
        if (window_.MP3播放器.playState() == Playing) SavePosition();
    });
    keepPosition_.start();
    // Table requests map onto queue edits; each edit emits changed, which schedules the save
    // above.
    QueueTable* table = window_queue_->table();
    QObject::connect(table, &QueueTable::moveRequested,
                     [this](int from, int to) { queue_.Move(from, to); });
    QObject::connect(table, &QueueTable::removeRequested, [this](int row) { queue_.Remove(row); });
    QObject::connect(table, &QueueTable::playRequested, [this](int row) { PlayQueued(row); });
    QObject::connect(table, &QueueTable::filesDropped,
                     [this](const std::vector<std::string>& paths) { Enqueue(paths); });
    QObject::connect(window_queue_, &QueueWindow::clearRequested, [this] { queue_.Clear(); });
    QObject::connect(window_queue_, &QueueWindow::saveRequested, [this] { SavePlaylistDialog(); });
    QObject::connect(window_queue_, &QueueWindow::openRequested, [this] { OpenPlaylistDialog(); });
}

QueueControl::~QueueControl() {
    delete window_queue_;
}

void QueueControl::ShowWindow() {
    window_queue_->ShowInFront();
}

// The same command adds the chosen row's song or, when it is already queued, removes its first
// occurrence; a row holding no song does nothing.
void QueueControl::ToggleChosenRow() {
    const SongRef song = source_.SongOfRow(window_.播放列表框->selectedRow());
    if (!IsSong(song)) return;
    if (const int row = queue_.IndexOf(song); row >= 0) {
        queue_.Remove(row);
        return;
    }
    AddSongs({song});
}

void QueueControl::AddSongs(const std::vector<SongRef>& songs) {
    std::vector<QueuedSong> queued;
    for (const SongRef& song : songs) {
        const std::string origin = OriginOfPath(song.path);
        // Web and local songs are labelled by path, catalogue songs by the catalogue's name. Each
        // also asks for the user's own file, which SetFile gives every queued copy still without
        // one.
        queued.push_back({song, origin.empty() ? catalogueName_ : origin});
        songFiles_.Find(song, [this, song](const SongRef& found) { queue_.SetFile(song, found); });
    }
    queue_.Append(std::move(queued));
}

void QueueControl::Add(const std::vector<std::string>& paths, bool playWhenIdle) {
    std::vector<std::string> playlists, files;
    std::vector<QueuedSong> web;
    // Only lower-case http(s) addresses count here; they are queued at once with a title from the
    // address and unknown length, before anything is handed to the reader.
    for (const std::string& path : paths) {
        if (OriginOfPath(path) == "网络地址")
            web.push_back({SongRef{{}, TitleFromPath(path), {}, {}, -1, -1, path}, "网络地址"});
        else
            (IsPlaylistPath(path) ? playlists : files).push_back(path);
    }
    queue_.Append(std::move(web));
    if (!files.empty()) reader_.Add(files, transport_.AudioExtensions());
    // Without playlists, play-when-idle is decided now; with them, only after their songs land, so
    // the first song read can start.
    if (playlists.empty()) {
        if (playWhenIdle) PlayFirstWhenIdle();
        return;
    }
    work_.Run(
        [playlists] {
            PlaylistRead all;
            for (const std::string& path : playlists) {
                PlaylistRead read = ReadPlaylist(path);
                // An unreadable playlist is listed among the refused with its own failure, ahead
                // of its entries' refusals; all playlists share one notice.
                if (!read.failure.empty()) all.refused.emplace_back(path, read.failure);
                all.refused.insert(all.refused.end(), read.refused.begin(), read.refused.end());
                all.songs.insert(all.songs.end(), std::make_move_iterator(read.songs.begin()),
                                 std::make_move_iterator(read.songs.end()));
            }
            return all;
        },
        [this, playWhenIdle](PlaylistRead read) {
            queue_.Append(std::move(read.songs));
            notices_.NotQueued(read.refused);
            if (playWhenIdle) PlayFirstWhenIdle();
        });
}

// Starts the queue only when it has a song and the player holds nothing, so adding never
// interrupts what plays or is paused.
void QueueControl::PlayFirstWhenIdle() {
    if (queue_.size() > 0 && !SomethingLoaded()) advance_.AdvanceToNextSong();
}

void QueueControl::Land(uint64_t, const FileBatch& batch) {
    std::vector<QueuedSong> songs;
    for (const SongRef& song : batch.songs) songs.push_back({song, OriginOfPath(song.path)});
    queue_.Append(std::move(songs));
    // Refusals are told only with the batch marked last, once per read however many batches it
    // lands in.
    if (batch.last) notices_.NotQueued(batch.refused);
}

bool QueueControl::SomethingLoaded() const {
    return Loaded(window_.MP3播放器.playState());
}

void QueueControl::OpenPlaylistDialog() {
    std::vector<std::string> files;
    if (!dialogs_.ShowOpenFiles(playlistDialog_, files) || files.empty()) return;
    Enqueue(files);
}

void QueueControl::SavePlaylistDialog() {
    CommonDialog dialog{CommonDialog::Save, "保存播放列表",
                        std::string(kM3u8Filter) + ";;" + kXspfFilter, "", ""};
    if (!dialogs_.Show(dialog) || dialog.fileName.empty()) return;
    std::string path = dialog.fileName;
    // WritePlaylist writes only M3U8 or XSPF, so a name with no playlist extension, or with .pls
    // or .m3u, gets one by the chosen filter: list.pls with the XSPF filter becomes list.pls.xspf,
    // list.m3u with the other becomes list.m3u.m3u8.
    if (!IsPlaylistPath(path) || ExtensionOf(path) == "pls" || ExtensionOf(path) == "m3u")
        path += dialog.selectedFilter == kXspfFilter ? ".xspf" : ".m3u8";
    const PlaylistWritten written = WritePlaylist(path, queue_.songs());
    notices_.PlaylistSaved(path, written.failure, written.leftOut);
}

void QueueControl::PlayQueued(int row) {
    if (row < 0 || row >= queue_.size()) return;
    // The chosen song goes first, and leaves as it starts.
    queue_.Move(row, 0);
    advance_.AdvanceToNextSong();
}

void QueueControl::Previous() {
    MediaPlayer& player = window_.MP3播放器;
    // Past three seconds Previous restarts the song; at 3 or less it goes back.
    if (player.currentPosition() > kRestartAfterSeconds) {
        player.seek(0);
        return;
    }
    const std::optional<SongRef> before = history_.Pop();
    // With no history in this run, the advance is asked for its own previous song.
    if (!before) {
        advance_.ReturnToPreviousSong();
        return;
    }
    // backTo_ tells OnSongStarted not to push the song being left, so stepping back twice goes two
    // songs back rather than bouncing between two.
    backTo_ = *before;
    advance_.PlaySong(*before);
}

void QueueControl::OnSongStarted(const SongRef& song) {
    const bool goingBack = backTo_ && SameSong(*backTo_, song);
    backTo_.reset();
    // The song being left joins the history unless this start is a step back or the same song
    // starting again.
    if (current_ && !goingBack && !SameSong(current_->song, song)) history_.Push(current_->song);
    const std::string origin = OriginOfPath(song.path);
    current_ = QueuedSong{song, origin.empty() ? catalogueName_ : origin};
    // Reset so that a save before the player reports a position doesn't give the new song the old
    // one's place.
    lastPosition_ = 0;
    ScheduleSave();
}

void QueueControl::SaveSession() {
    saveSoon_.stop();
    // The kept session is not written over before it has been read back: a program ended before
    // its start-up finished would leave an empty one.
    if (!sessionRead_ || resumePending_) return;
    // A resumed song answers its kept position until it is there; none while it is being opened.
    const double at = window_.MP3播放器.currentPosition();
    // The position is negative while nothing is open or a song is opening; the last known one,
    // such as a resumed song's kept position, is saved instead.
    if (at >= 0) lastPosition_ = at;
    work_.Run(
        [store = store_, session = KeptSession{queue_.songs(), current_, lastPosition_}] {
            return store.Save(session);
        },
        [this](const std::string& failure) { TellNotKept(failure); });
}

// Only where the song is: a long queue is not written again every few seconds.
void QueueControl::SavePosition() {
    // Skipped while a full save is pending, as it carries the position anyway, before the session
    // is read back, and with no current song.
    if (saveSoon_.isActive() || !sessionRead_ || resumePending_ || !current_) return;
    const double at = window_.MP3播放器.currentPosition();
    if (at < 0) return;
    lastPosition_ = at;
    work_.Run([store = store_, song = *current_, at] { return store.SavePosition(song, at); },
              [this](const std::string& failure) { TellNotKept(failure); });
}

// exchange returns the earlier flag, so only the first failure of a run is told; a success tells
// nothing.
void QueueControl::TellNotKept(const std::string& failure) {
    // Told once a run: the next write fails for the same reason.
    if (!failure.empty() && !std::exchange(keepFailureTold_, true))
        notices_.SessionNotKept(store_.Location().toStdString(), failure);
}

// The kept session as read back, its local songs checked.
struct QueueControl::SessionRead {
    std::optional<KeptSession> session;
    QString setAside;
    std::vector<std::pair<std::string, std::string>> gone;
};

void QueueControl::Resume(bool withSong) {
    // Set before the read starts, so no save or position write replaces the kept session while it
    // is being read.
    resumePending_ = true;
    work_.Run(
        [store = store_] {
            SessionRead read;
            read.session = store.Load(&read.setAside);
            if (!read.session) return read;
            PlayableCheck check;
            // Only local-file songs are checked, with one PlayableCheck for all; web and catalogue
            // songs are kept unchecked. Each gone song is listed with its reason.
            const auto gone = [&read, &check](const QueuedSong& queued) {
                const std::string& path = queued.song.path;
                if (path.empty() || OriginOfPath(path) != "本地文件") return false;
                const std::string why = check.WhyNot(path);
                if (!why.empty()) read.gone.emplace_back(path, why);
                return !why.empty();
            };
            std::erase_if(read.session->queue, gone);
            // The kept current song is checked the same way and dropped when gone.
            if (read.session->song && gone(*read.session->song)) read.session->song.reset();
            return read;
        },
        [this, withSong](SessionRead read) { LandSession(std::move(read), withSong); });
}

void QueueControl::LandSession(SessionRead read, bool withSong) {
    // From here on, saves are written.
    resumePending_ = false;
    sessionRead_ = true;
    if (!read.setAside.isEmpty()) notices_.SessionSetAside(read.setAside.toStdString());
    if (read.session) {
        notices_.NotQueued(read.gone);
        // Songs queued meanwhile (given at start) go after the kept ones.
        queue_.Insert(0, std::move(read.session->queue));
        if (read.session->song && withSong) {
            // Kept as it is until the player has it.
            current_ = read.session->song;
            // The kept position is taken too, so a save before the song plays writes the same
            // place back.
            lastPosition_ = read.session->position;
            // Found once the catalogue answers (the program's own service is still starting);
            // not when something else has been played meanwhile.
            whenSourceAnswers_([this, song = *current_, at = lastPosition_] {
                if (current_ && SameSong(current_->song, song.song) && !SomethingLoaded())
                    PlayPausedAt(song, at);
            });
        }
    }
    // What was dropped, or queued meanwhile, is written too.
    ScheduleSave();
}

void QueueControl::PlayPausedAt(const QueuedSong& queued, double position) {
    const SongRef song = queued.song;
    source_.Locate(CatalogueSource::Purpose::Play, song,
                   [this, song, position](const SongLocation& location) {
                       // With no address the user is told, and current_ is cleared if it is still
                       // this song, so the next save drops it.
                       if (location.address.empty()) {
                           notices_.SongNotFound(song);
                           // Dropped from the session, so that it is told once.
                           if (current_ && SameSong(current_->song, song)) current_.reset();
                           ScheduleSave();
                           return;
                       }
                       state_.nowPlayingTitle = ShownTitle(song);
                       window_.搜索框->ShowSongText(QString::fromStdString(state_.nowPlayingTitle));
                       // Cued at the kept position with the song's known length; lastPosition_ is
                       // set so that a save before the player reports keeps that position.
                       window_.MP3播放器.cue(location.address, position, song.length);
                       source_.SongStarted(song);
                       lastPosition_ = position;
                   });
}

// The timers stop first so nothing new is scheduled; the reader's pending work is dropped, then
// work_ drops its pending tasks and is waited for.
void QueueControl::Stop() {
    saveSoon_.stop();
    keepPosition_.stop();
    reader_.DropAll();
    work_.Drop();
    work_.Wait();
}
