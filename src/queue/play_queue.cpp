/*
 * Keeps the play queue as a vector of QueuedSong and shows it as a four-column table model; it is
 * also the UpNext source whose first song the advance takes. Every edit wraps the vector change in
 * the matching begin/end model calls so that attached views stay in step, then emits changed, the
 * one signal listeners use for any change of the songs or their order.
 */
#include "queue/play_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Rounds to the nearest second and shows minutes with zero-padded seconds: 125.6 becomes 126,
// shown as 2:06. A negative length, the unknown -1, gives an empty cell.
QString Clock(double seconds) {
    if (seconds < 0) return {};
    const int whole = static_cast<int>(seconds + 0.5);
    return QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

}  // namespace

std::string OriginOfPath(const std::string& path) {
    if (path.empty()) return {};
    return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 ? "网络地址"
                                                                           : "本地文件";
}

void PlayQueue::Insert(int row, std::vector<QueuedSong> songs) {
    // row may equal size() to append; the model is told the last new row, row plus count minus
    // one.
    if (songs.empty() || row < 0 || row > size()) return;
    beginInsertRows({}, row, row + static_cast<int>(songs.size()) - 1);
    songs_.insert(songs_.begin() + row, std::make_move_iterator(songs.begin()),
                  std::make_move_iterator(songs.end()));
    endInsertRows();
    emit changed();
}

void PlayQueue::Move(int from, int to) {
    if (from < 0 || from >= size() || to < 0 || to >= size() || from == to) return;
    // The model's destination is the row the song goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    const auto at = [this](int row) { return songs_.begin() + row; };
    // Moving 1 to 3 rotates rows 1 to 3 left by one, so the old row 1 ends at 3 and the model
    // destination is 4; moving 3 to 1 rotates rows 1 to 3 right, bringing the old row 3 to 1.
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    endMoveRows();
    emit changed();
}

void PlayQueue::Remove(int row) {
    if (row >= 0 && row < size()) Take(row);
}

// Does no range check of its own; Remove and DropFirst check the row before calling it.
QueuedSong PlayQueue::Take(int row) {
    beginRemoveRows({}, row, row);
    QueuedSong song = std::move(songs_[row]);
    songs_.erase(songs_.begin() + row);
    endRemoveRows();
    emit changed();
    return song;
}

void PlayQueue::Clear() {
    Reset({});
}

void PlayQueue::Reset(std::vector<QueuedSong> songs) {
    // An empty queue cleared again gives no reset and no changed signal, and so schedules no save.
    if (songs.empty() && songs_.empty()) return;
    beginResetModel();
    songs_ = std::move(songs);
    endResetModel();
    emit changed();
}

int PlayQueue::IndexOf(const SongRef& song) const {
    for (int row = 0; row < size(); ++row)
        if (SameSong(songs_[row].song, song)) return row;
    return -1;
}

void PlayQueue::SetFile(const SongRef& song, const SongRef& found) {
    bool set = false;
    for (int row = 0; row < size(); ++row) {
        QueuedSong& queued = songs_[row];
        // Rows that already know their file, or hold another song, are left alone; a song queued
        // twice gets the file in every copy.
        if (!queued.file.empty() || !SameSong(queued.song, song)) continue;
        queued.file = found.path;
        if (queued.song.length < 0 && found.length > 0) {
            queued.song.length = found.length;
            // Only the length cell is repainted, as the file is not a shown column; changed is
            // emitted once after the loop, however many rows were filled.
            emit dataChanged(index(row, kLength), index(row, kLength));
        }
        set = true;
    }
    if (set) emit changed();
}

std::optional<SongRef> PlayQueue::First() const {
    if (songs_.empty()) return std::nullopt;
    return songs_.front().song;
}

void PlayQueue::DropFirst() {
    if (!songs_.empty()) Take(0);
}

int PlayQueue::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

int PlayQueue::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PlayQueue::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= size()) return {};
    const QueuedSong& queued = songs_[index.row()];
    switch (index.column()) {
        case kSinger:
            return QString::fromStdString(queued.song.singer);
        case kTitle:
            return QString::fromStdString(queued.song.title);
        case kLength:
            return Clock(queued.song.length);
        case kOrigin:
            return QString::fromStdString(queued.origin);
        default:
            return {};
    }
}

QVariant PlayQueue::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char* const kHeaders[] = {"歌手", "歌名", "时长", "来源"};
    return section >= 0 && section < kColumnCount ? QString::fromUtf8(kHeaders[section])
                                                  : QVariant();
}
