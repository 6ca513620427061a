/*
 * Describes the track the player holds: a local file from its tags, or a catalogue song from the
 * shown title split at " - ". Follow notices a new address, clears what was known and starts a
 * read on the pool, tagged with a new serial. The worker stores its result under the mutex and
 * queues TakeRead back through the context object, which drops any result whose serial is no
 * longer current. Current blocks until the read lands, while WhenRead holds callbacks until then.
 */
#include "playback/now_playing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <utility>

#include "state/app_state.h"
#include "state/media_player.h"

namespace {

// The cover under a name made from its bytes, so that a cover shared by an album is kept once
// and a changed one never shows the old picture.
std::string StoreCover(const FileTags& tags) {
    // No cover gives an empty path, which Known passes on as no art.
    if (tags.cover.empty()) return {};
    const QByteArray bytes = QByteArray::fromStdString(tags.cover);
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tamboro/covers";
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
        (tags.coverType == "image/png" ? ".png" : ".jpg");
    const QString path = dir + "/" + name;
    // Identical bytes give the same name, so an existing file is reused without writing.
    if (QFileInfo::exists(path)) return path.toStdString();
    QSaveFile file(path);
    // QSaveFile only replaces the target on commit, so a failed step leaves no partial cover and
    // yields an empty path.
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return path.toStdString();
}

}  // namespace

std::string NowPlaying::LocalPath(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.isLocalFile()) return parsed.toLocalFile().toStdString();
    // A plain path; "C:" or "x:" alone is no scheme of a kind the player opens either.
    if (url.find("://") == std::string::npos && !url.empty()) return url;
    return {};
}

void NowPlaying::Follow() {
    const std::string url = player_.URL();
    if (url == taggedUrl_) return;
    taggedUrl_ = url;
    tags_ = {};
    artPath_.clear();
    waiting_.clear();
    // Bumping the serial makes any read still running for the previous address stale.
    const uint64_t serial = ++serial_;
    const std::string path = LocalPath(url);
    reading_ = !path.empty();
    if (!reading_) return;
    pool_.start([this, serial, path] {
        Read read;
        read.tags = ReadFileTags(path);
        read.artPath = StoreCover(read.tags);
        {
            const std::lock_guard lock(doneMutex_);
            done_.emplace(serial, std::move(read));
        }
        QMetaObject::invokeMethod(
            &context_, [this] { TakeRead(); }, Qt::QueuedConnection);
    });
}

void NowPlaying::TakeRead() {
    std::optional<std::pair<uint64_t, Read>> done;
    {
        const std::lock_guard lock(doneMutex_);
        // Swapping empties the slot, so the queued TakeRead after Current's own call finds
        // nothing.
        done.swap(done_);
    }
    if (!done || done->first != serial_ || !reading_) return;
    reading_ = false;
    tags_ = std::move(done->second.tags);
    artPath_ = std::move(done->second.artPath);
    const TrackInfo track = Known();
    // Exchange empties the list first, so a callback that calls WhenRead again does not join this
    // loop.
    for (auto& then : std::exchange(waiting_, {})) then(track);
    if (changed_) changed_();
}

void NowPlaying::WhenRead(std::function<void(const TrackInfo&)> then) {
    Follow();
    if (reading_)
        waiting_.push_back(std::move(then));
    else
        then(Known());
}

TrackInfo NowPlaying::Current() {
    Follow();
    if (reading_) {
        // Blocks the window's thread until the worker is done, then takes the result ahead of the
        // queued call.
        pool_.waitForDone();
        TakeRead();
    }
    return Known();
}

TrackInfo NowPlaying::Known() {
    Follow();
    const std::string path = LocalPath(taggedUrl_);
    TrackInfo info;
    const std::string& shown = state_.nowPlayingTitle;
    if (path.empty()) {
        // "Singer - Song" gives artist "Singer" and title "Song"; without " - " the whole text is
        // the title.
        const size_t dash = shown.find(" - ");
        info.title = dash == std::string::npos ? shown : shown.substr(dash + 3);
        if (dash != std::string::npos) info.artist = shown.substr(0, dash);
    } else {
        info.title = tags_.title.empty() ? TitleFromPath(path) : tags_.title;
        info.artist = tags_.artist;
        info.album = tags_.album;
    }
    // The player's length wins once it is non-negative; until then the tags' length is used.
    info.lengthSeconds = player_.mediaLength() >= 0 ? player_.mediaLength() : tags_.lengthSeconds;
    info.artPath = artPath_;
    return info;
}
