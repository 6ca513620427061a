#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "playback/up_next.h"

// A song waiting in the queue, with where it came from. A local file's or a web address's song
// carries it in `song.path`; a catalogue's song carries what its source needs to find it again.
struct QueuedSong {
    SongRef song;
    std::string origin;  // as the window shows it: 本地文件, 网络地址, or the catalogue's name
    // A catalogue song's file where it is the user's own (empty: not known): a playlist names it.
    std::string file{};
};

// "本地文件" or "网络地址" by the song's path; empty for a catalogue's song.
std::string OriginOfPath(const std::string& path);

// The play queue: the songs to play next, in order, as a table of singer, title, length and
// origin.
class PlayQueue : public QAbstractTableModel, public UpNext {
    Q_OBJECT
  public:
    enum Column { kSinger, kTitle, kLength, kOrigin, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    const std::vector<QueuedSong>& songs() const { return songs_; }
    int size() const { return static_cast<int>(songs_.size()); }
    void Append(std::vector<QueuedSong> songs) { Insert(size(), std::move(songs)); }
    // The songs go in before the one at `row`.
    void Insert(int row, std::vector<QueuedSong> songs);
    // Moves the song at `from` to stand at `to` (both rows of the queue as it is).
    void Move(int from, int to);
    void Remove(int row);
    void Clear();
    // Replaces the whole queue (a session read back).
    void Reset(std::vector<QueuedSong> songs);
    int IndexOf(const SongRef& song) const;
    // Every queued `song` not yet knowing its file gets `found`'s, and its length where the
    // queue has none.
    void SetFile(const SongRef& song, const SongRef& found);
    // Takes the song at `row` out of the queue.
    QueuedSong Take(int row);

    std::optional<SongRef> First() const override;
    void DropFirst() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // Any change of the songs or their order.
    void changed();

  private:
    std::vector<QueuedSong> songs_;
};
