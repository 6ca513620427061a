/*
 * Turns album pictures into kSide-square icons for a list. It looks first in memory, then in a PNG
 * file named by a SHA-1 of the cover key, and only then asks the browsing for the bytes. Icon
 * answers at once with the placeholder and starts the slow steps through Away. Away reads files
 * and scales pictures on the global thread pool and brings the results back to this object's
 * thread. There Made stores the icon, or marks the key as having none, and emits ready.
 * generation_ and the fetch tickets let SetBrowsing drop work started for an earlier browsing.
 */
#include "views/cover_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>

namespace {

// Undecodable bytes give a null image, which Made records in none_. With KeepAspectRatio a 640×480
// picture becomes 64×48, not a stretched square.
QImage Scaled(const QByteArray& bytes) {
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) return {};
    return picture.scaled(CoverCache::kSide, CoverCache::kSide, Qt::KeepAspectRatio,
                          Qt::SmoothTransformation);
}

// Runs `work` on a worker thread and `then` with its result on `owner`'s thread, unless `owner`
// is gone by then.
template <class Work, class Then>
void Away(QObject* owner, Work work, Then then) {
    using Result = decltype(work());
    // The promise is shared with the pool task, so it lives until the worker has finished it.
    auto promise = std::make_shared<QPromise<Result>>();
    // The watcher is parented to owner and the slot's context is owner. So `then` runs on owner's
    // thread, and if owner is destroyed first the watcher goes with it and `then` never runs.
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, then] {
        // deleteLater, not delete: the watcher is still emitting finished when this runs.
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        // Exactly one result is added before finish, so result() in the slot has a value to read.
        promise->addResult(work());
        promise->finish();
    });
}

}  // namespace

// The light grey square stands for every cover not yet made or without a picture.
CoverCache::CoverCache(QObject* parent) : QObject(parent) {
    QPixmap blank(kSide, kSide);
    blank.fill(QColor(0xd8, 0xd8, 0xd8));
    placeholder_ = QIcon(blank);
}

CoverCache::~CoverCache() {
    // Outstanding fetch callbacks capture this, so they are cancelled before it is destroyed.
    CancelFetches();
}

void CoverCache::CancelFetches() {
    // The tickets belong to the old browsing_, so they are cancelled before SetBrowsing replaces
    // it.
    for (const auto ticket : fetching_) browsing_->Cancel(ticket);
    fetching_.clear();
}

void CoverCache::SetBrowsing(LibraryBrowsing* browsing) {
    CancelFetches();
    browsing_ = browsing;
    // File reads already in flight compare this against the generation they captured and discard
    // their result.
    ++generation_;
    // Every key is tried again against the new browsing; icons_ is left as it is, keyed by cover
    // key.
    making_.clear();
    none_.clear();
}

QString CoverCache::CachedFile(const std::string& coverKey) {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tamboro/covers";
    // The name depends only on the key and kSide, for example "<40 hex digits>-64.png". A
    // different kSide therefore uses different files.
    return dir + "/" +
           QCryptographicHash::hash(QByteArray::fromStdString(coverKey), QCryptographicHash::Sha1)
               .toHex() +
           "-" + QString::number(kSide) + ".png";
}

QIcon CoverCache::Icon(const std::string& cover, const std::string& coverKey) {
    if (cover.empty() || coverKey.empty() || browsing_ == nullptr) return placeholder_;
    const QString key = QString::fromStdString(coverKey);
    if (const auto icon = icons_.constFind(key); icon != icons_.constEnd()) return *icon;
    // A key already being made, or known to have no picture, starts no second read.
    if (making_.contains(key) || none_.contains(key)) return placeholder_;
    making_.insert(key);
    const QString file = CachedFile(coverKey);
    const uint64_t generation = generation_;
    // First the kept file; without one the picture is fetched, then scaled and kept.
    Away(
        this, [file] { return QImage(file); },
        [this, key, cover, file, generation](const QImage& kept) {
            // The read is stale: SetBrowsing has already cleared making_, so there is nothing to
            // undo.
            if (generation != generation_) return;
            if (!kept.isNull()) return Made(key, kept);
            // The ticket is shared so the callback can remove from fetching_ the value that Cover
            // returns after the callback is built.
            auto ticket = std::make_shared<LibraryBrowsing::Ticket>();
            *ticket = browsing_->Cover(cover, [this, key, file, ticket](std::string bytes) {
                fetching_.remove(*ticket);
                Away(
                    this,
                    [bytes = std::move(bytes), file] {
                        const QImage small = Scaled(QByteArray::fromStdString(bytes));
                        // QSaveFile replaces `file` only on commit, so a failed save leaves no
                        // partial PNG for a later read.
                        QSaveFile out(file);
                        if (!small.isNull() && QDir().mkpath(QFileInfo(file).path()) &&
                            out.open(QIODevice::WriteOnly) && small.save(&out, "PNG"))
                            out.commit();
                        // The image is returned even when saving failed, so the icon still shows.
                        return small;
                    },
                    [this, key](const QImage& small) { Made(key, small); });
            });
            fetching_.insert(*ticket);
        });
    return placeholder_;
}

void CoverCache::Made(const QString& key, const QImage& image) {
    making_.remove(key);
    if (image.isNull()) {
        none_.insert(key);
        return;
    }
    // When full, the whole memory cache is dropped at once. The 601st icon starts a fresh hash,
    // and dropped icons come back from their files.
    if (icons_.size() >= kKept) icons_.clear();
    icons_.insert(key, QIcon(QPixmap::fromImage(image)));
    emit ready();
}
