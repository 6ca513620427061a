#include "playback/file_reader.h"

#include <sys/stat.h>

#include <QString>
#include <chrono>

#include "playback/file_tags.h"
#include "playback/local_files.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rows land often enough for the count to move and rarely enough for the window to keep up.
constexpr size_t kBatchSize = 256;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

// The name's bytes need not be UTF-8; the list shows what they read as.
std::string Shown(const std::string& text) {
    return QString::fromStdString(text).toStdString();
}

// A title of one byte would make the row unplayable, as the catalogue's rows are.
std::string TitleOf(const FileTags& tags, const std::string& path) {
    if (tags.title.size() > 1) return tags.title;
    const std::string stem = TitleFromPath(path);
    if (stem.size() > 1) return Shown(stem);
    const size_t slash = path.rfind('/');
    return Shown(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

SongRef SongOfFile(const std::string& path, const std::atomic<bool>* stop) {
    const FileTags tags = ReadFileTags(path, stop);
    SongRef song;
    song.title = TitleOf(tags, path);
    song.singer = tags.artist;
    song.suffix = ExtensionOf(path);
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0) song.size = info.st_size;
    song.length = tags.lengthSeconds;
    song.path = path;
    // Albums of the same name in other folders are other albums.
    if (!tags.album.empty())
        song.albumKey = path.substr(0, path.rfind('/') + 1) + "\n" + tags.album;
    song.disc = tags.disc;
    song.track = tags.track;
    return song;
}

FileReader::FileReader(Deliver deliver)
    : deliver_(std::move(deliver)), thread_([this] { Run(); }) {}

FileReader::~FileReader() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        jobs_.clear();
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t FileReader::Add(std::vector<std::string> paths, std::vector<std::string> audioExtensions) {
    uint64_t id;
    {
        const std::lock_guard lock(mutex_);
        id = ++lastId_;
        jobs_.push_back({id, std::move(paths), std::move(audioExtensions)});
    }
    wake_.notify_all();
    return id;
}

void FileReader::DropAll() {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
    stop_ = true;
    droppedUpTo_ = lastId_;
}

void FileReader::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (ending_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            stop_ = false;
        }
        Work(job);
    }
}

void FileReader::Work(const Job& job) {
    auto sent = Clock::now();
    const auto due = [&sent] { return Clock::now() - sent >= kBatchInterval; };
    FileBatch batch;
    const FilesToAdd chosen =
        SortOutFiles(job.paths, job.audioExtensions, stop_, [&](size_t found) {
            if (!due()) return;
            batch.found = found;
            Send(job.id, batch);
            sent = Clock::now();
        });
    batch.found = chosen.files.size();
    for (const std::string& path : chosen.files) {
        if (stop_) return;
        batch.songs.push_back(SongOfFile(path, &stop_));
        ++batch.done;
        // The first song goes at once: it may be the one to play.
        if (batch.done == 1 || batch.songs.size() >= kBatchSize || due()) {
            Send(job.id, batch);
            batch.songs.clear();
            sent = Clock::now();
        }
    }
    if (stop_) return;
    batch.last = true;
    batch.refused = chosen.refused;
    Send(job.id, std::move(batch));
}

void FileReader::Send(uint64_t id, FileBatch batch) {
    QMetaObject::invokeMethod(
        &receiver_,
        [this, id, batch = std::move(batch)] {
            if (id > droppedUpTo_) deliver_(id, batch);
        },
        Qt::QueuedConnection);
}
