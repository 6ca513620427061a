/*
 * Saves and loads a listen queue as one compact JSON object holding the listens and the two
 * counts. The writer passes each queue to its thread through a single slot guarded by a mutex:
 * Write fills the slot, Run empties it and writes outside the lock, and Flush waits until the slot
 * is empty and no write is under way.
 */
#include "scrobble/listen_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <utility>

namespace {

void WriteListenFile(const QString& path, const KeptListens& kept) {
    QJsonArray listens;
    for (const Listen& listen : kept.listens) listens.append(ListenToJson(listen));
    // Makes the folder first, so that the open below has a directory to write in.
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes beside the file, flushes it and renames it over the old one.
    QSaveFile file(path);
    // If the file cannot be opened, this queue is not saved and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{"listens", listens},
                                         {"dropped", kept.dropped},
                                         {"overflowed", kept.overflowed}})
                   .toJson(QJsonDocument::Compact));
    // Until commit the old file is untouched, so a failed write leaves it whole.
    file.commit();
}

}  // namespace

KeptListens ReadListenFile(const QString& path) {
    KeptListens kept;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return kept;
    // Text that is not a JSON object gives an empty object, so every field below reads as empty or
    // zero.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue listen : object["listens"].toArray())
        kept.listens.push_back(ListenFromJson(listen.toObject()));
    kept.dropped = object["dropped"].toInt();
    kept.overflowed = object["overflowed"].toInt();
    return kept;
}

ListenFileWriter::ListenFileWriter(QString path)
    : path_(std::move(path)), thread_([this] { Run(); }) {}

ListenFileWriter::~ListenFileWriter() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ListenFileWriter::Write(KeptListens kept) {
    {
        const std::lock_guard lock(mutex_);
        waiting_ = std::move(kept);
    }
    changed_.notify_all();
}

void ListenFileWriter::Flush() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void ListenFileWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || ending_; });
        // The wait also wakes on ending, but it returns only with the slot empty, so a queue given
        // before the destructor is still written.
        if (!waiting_) return;
        // The queue is taken and the lock dropped before the disk write, so Write never waits for
        // it; writing_ keeps Flush waiting in the meantime.
        const KeptListens kept = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        WriteListenFile(path_, kept);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}
