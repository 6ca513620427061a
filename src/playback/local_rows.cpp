/*
 * Puts the user's files into the window's result list and answers each file row's requests itself,
 * passing rows without a path on to the catalogue source. Add hands the paths to the background
 * reader, which calls Land once per batch with the addition's number. Land appends the rows,
 * updates the state's listed count, runs landed once and runs done on the last batch. files_ maps
 * row numbers to songs; it is cleared, and every addition still on its way dropped, whenever the
 * list's model resets.
 */
#include "playback/local_rows.h"

#include <QDir>
#include <QFileInfo>

#include "playback/album_order.h"
#include "playback/file_tags.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/main_window.h"

namespace {

// completeBaseName keeps everything before the last dot, so "/m/a.b.mp3" gives "/m/a.b.lrc".
QString LyricsBeside(const std::string& path) {
    const QFileInfo song(QString::fromStdString(path));
    return song.dir().filePath(song.completeBaseName() + ".lrc");
}

}  // namespace

LocalRows::LocalRows(AppState& state, MainWindow& window, CatalogueSource& catalogue)
    : state_(state), window_(window), catalogue_(catalogue) {
    // The connection is owned by context_, so it ends with this object.
    QObject::connect(window_.播放列表框->model(), &QAbstractItemModel::modelReset, &context_,
                     [this] {
                         files_.clear();
                         StopAdding();
                     });
}

void LocalRows::Add(const std::vector<std::string>& paths, std::vector<std::string> audioExtensions,
                    std::function<void(int)> landed, std::function<void(const Refused&)> done) {
    const uint64_t id = reader_.Add(paths, std::move(audioExtensions));
    additions_[id] = {std::move(landed), std::move(done)};
}

void LocalRows::StopAdding() {
    reader_.DropAll();
    additions_.clear();
    ShowProgress("");
}

void LocalRows::Land(uint64_t id, const FileBatch& batch) {
    const auto addition = additions_.find(id);
    // A batch of an addition already dropped, by a new list or StopAdding, adds no rows.
    if (addition == additions_.end()) return;
    int first = -1;
    for (const SongRef& song : batch.songs) {
        const int row = Append(song);
        if (first < 0) first = row;
    }
    // Random play draws from every row, the files' included.
    state_.listedCount = window_.播放列表框->rowCount();
    if (first >= 0 && addition->second.landed) {
        // The callback is cleared before it runs, so later batches that add rows never call it
        // again.
        const auto landed = std::exchange(addition->second.landed, nullptr);
        landed(first);
        // What plays may have replaced the list, and dropped the addition with it.
        if (!additions_.count(id)) return;
    }
    if (!batch.last) {
        ShowProgress("添加文件 " + std::to_string(batch.done) + "/" + std::to_string(batch.found));
        return;
    }
    // The addition is erased before done runs, so anything done does with additions_ sees it gone.
    const auto done = std::move(additions_[id].done);
    additions_.erase(id);
    if (additions_.empty()) ShowProgress("");
    done(batch.refused);
}

void LocalRows::ShowProgress(const std::string& text) {
    TransparentLabel& line = *window_.下载提示透明标签;
    // Another text there (a download's) is not ours to clear.
    if (text.empty() && line.caption() != progressShown_) return;
    line.setCaption(text);
    progressShown_ = text;
}

int LocalRows::Append(SongRef song) {
    ResultList& list = *window_.播放列表框;
    const int last = list.rowCount() - 1;
    bool numbered = false;
    // The new row's number follows the last row's: a last row numbered 7 gives 8. When that cell
    // holds no number, the new row's index plus one is used.
    const int lastNumber = QString::fromStdString(list.cellText(last, 0)).toInt(&numbered);
    const int row = list.insertRow();
    list.setCellText(row, 0, std::to_string(numbered ? lastNumber + 1 : row + 1));
    list.setCellText(row, 1, song.singer);
    list.setCellText(row, 2, song.title);
    files_[row] = std::move(song);
    return row;
}

void LocalRows::ShowSongs(std::vector<SongRef> songs) {
    ResultList& list = *window_.播放列表框;
    // A list still on its way would replace these rows.
    catalogue_.Drop(Purpose::List);
    list.deleteAllRows();
    for (SongRef& song : songs) Append(std::move(song));
    state_.listedCount = list.rowCount();
}

SongRef LocalRows::SongOfRow(int row) const {
    const auto file = files_.find(row);
    // Rows that came from files are answered from files_; any other row is the catalogue's.
    return file == files_.end() ? catalogue_.SongOfRow(row) : file->second;
}

void LocalRows::Locate(Purpose purpose, const SongRef& song,
                       std::function<void(const SongLocation&)> then) {
    if (purpose == Purpose::Play || purpose == Purpose::Prepare)
        then = [this, song, then = std::move(then)](const SongLocation& location) {
            if (!location.address.empty())
                window_.MP3播放器.setSongGain(
                    location.address,
                    GainToPlay(song, lastStarted_, songAfter ? songAfter(song) : std::nullopt));
            then(location);
        };
    if (song.path.empty()) {
        catalogue_.Locate(purpose, song, std::move(then));
        return;
    }
    // The file is found at once: a location still on its way for the same purpose is older.
    catalogue_.Drop(purpose);
    // The path serves as both addresses, and the title comes from the path.
    then({song.path, song.path, TitleFromPath(song.path), song.suffix});
}

void LocalRows::FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) {
    if (song.path.empty()) {
        // A pending file read is dropped, so an older file's lyrics cannot answer after the
        // catalogue's.
        lyricsFiles_.Drop();
        catalogue_.FindLyrics(song, std::move(then));
        return;
    }
    catalogue_.Drop(Purpose::Lyrics);
    lyricsFiles_.Read(LyricsBeside(song.path), [then](const std::optional<std::string>& text) {
        const QString lyrics = QString::fromStdString(text.value_or("")).trimmed();
        // A missing or unreadable file, or one holding only whitespace, is answered as not found.
        if (lyrics.isEmpty()) return then({LyricsAnswer::NotFound, {}});
        then({LyricsAnswer::ShowText, lyrics.toStdString()});
    });
}

void LocalRows::SongStarted(const SongRef& song) {
    // lastStarted_ is set before the callback runs, so it already names this song.
    lastStarted_ = song;
    if (songStarted) songStarted(song);
    // The catalogue hears only of its own songs.
    if (song.path.empty()) catalogue_.SongStarted(song);
}
