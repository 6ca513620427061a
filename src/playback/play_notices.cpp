#include "playback/play_notices.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <memory>

#include "notify/notices.h"
#include "playback/now_playing.h"
#include "playback/song_cover.h"
#include "state/media_player.h"

void PlayNotices::OnPlayStateChange() {
    const int state = player_.playState();
    // Every load, a retry of the same address included, passes through Transitioning.
    if (state == Transitioning) {
        toldUrl_.reset();
        played_ = false;
    }
    if (state == Playing) {
        played_ = true;
        if (player_.URL() != announcedUrl_) {
            announcedUrl_ = player_.URL();
            TellSongStarted();
        }
    }
    const std::string failure = player_.failure();
    if (failure.empty() || toldUrl_ == player_.URL()) return;
    toldUrl_ = player_.URL();
    // A song that failed before its cover was ready is no news any more.
    ++announced_;
    // A stream cut short ends as a finished one does; a failure that leaves the player Ready
    // (no sound output, say) can follow a moment of Playing and is still one that did not play.
    notices_.PlayFailed(player_.URL(), failure, played_ && state != Ready);
}

void PlayNotices::TellSongStarted() {
    const uint64_t serial = ++announced_;
    // A file's tags are read on a worker; the notice waits for them.
    nowPlaying_.WhenRead([this, serial](const TrackInfo& track) {
        if (serial != announced_) return;
        const std::string path = NowPlaying::LocalPath(announcedUrl_);
        if (path.empty()) {
            notices_.SongStarted(track.title, track.artist);
            return;
        }
        TellWithCover(serial, track, path);
    });
}

void PlayNotices::TellWithCover(uint64_t serial, const TrackInfo& track, const std::string& path) {
    // The cover is read and scaled on a worker; the notice waits for it.
    const std::string cacheDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() +
        "/tamboro";
    auto promise = std::make_shared<QPromise<std::string>>();
    auto* watcher = new QFutureWatcher<std::string>(&context_);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [this, watcher, serial, track] {
                         watcher->deleteLater();
                         if (serial != announced_) return;
                         notices_.SongStarted(track.title, track.artist, watcher->result());
                     });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, cacheDir] {
        promise->addResult(SmallCoverOf(path, cacheDir));
        promise->finish();
    });
}
