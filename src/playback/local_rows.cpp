#include "playback/local_rows.h"

#include <QDir>
#include <QFileInfo>

#include "playback/file_tags.h"
#include "state/app_state.h"
#include "ui/main_window.h"

namespace {

// A title of one byte would make the row unplayable, as the catalogue's rows are.
std::string TitleOf(const FileTags& tags, const std::string& path) {
    if (tags.title.size() > 1) return tags.title;
    const std::string stem = TitleFromPath(path);
    return stem.size() > 1 ? stem
                           : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

QString LyricsBeside(const std::string& path) {
    const QFileInfo song(QString::fromStdString(path));
    return song.dir().filePath(song.completeBaseName() + ".lrc");
}

}  // namespace

LocalRows::LocalRows(AppState& state, MainWindow& window, CatalogueSource& catalogue)
    : state_(state), window_(window), catalogue_(catalogue) {
    QObject::connect(window_.播放列表框->model(), &QAbstractItemModel::modelReset, &context_,
                     [this] { files_.clear(); });
}

int LocalRows::Append(const std::string& path) {
    const FileTags tags = ReadFileTags(path);
    SongRef song;
    song.title = TitleOf(tags, path);
    song.singer = tags.artist;
    song.suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
    song.size = QFileInfo(QString::fromStdString(path)).size();
    song.length = tags.lengthSeconds;
    song.path = path;
    ResultList& list = *window_.播放列表框;
    const int last = list.rowCount() - 1;
    bool numbered = false;
    const int lastNumber = QString::fromStdString(list.cellText(last, 0)).toInt(&numbered);
    const int row = list.insertRow();
    list.setCellText(row, 0, std::to_string(numbered ? lastNumber + 1 : row + 1));
    list.setCellText(row, 1, song.singer);
    list.setCellText(row, 2, song.title);
    files_[row] = std::move(song);
    // Random play draws from every row, the files' included.
    state_.listedCount = list.rowCount();
    return row;
}

SongRef LocalRows::SongOfRow(int row) const {
    const auto file = files_.find(row);
    return file == files_.end() ? catalogue_.SongOfRow(row) : file->second;
}

void LocalRows::Locate(Purpose purpose, const SongRef& song,
                       std::function<void(const SongLocation&)> then) {
    if (song.path.empty()) {
        catalogue_.Locate(purpose, song, std::move(then));
        return;
    }
    // The file is found at once: a location still on its way for the same purpose is older.
    catalogue_.Drop(purpose);
    then({song.path, song.path, TitleFromPath(song.path), song.suffix});
}

void LocalRows::FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) {
    if (song.path.empty()) {
        lyricsFiles_.Drop();
        catalogue_.FindLyrics(song, std::move(then));
        return;
    }
    catalogue_.Drop(Purpose::Lyrics);
    lyricsFiles_.Read(LyricsBeside(song.path), [then](const std::optional<std::string>& text) {
        const QString lyrics = QString::fromStdString(text.value_or("")).trimmed();
        if (lyrics.isEmpty()) return then({LyricsAnswer::NotFound, {}});
        then({LyricsAnswer::ShowText, lyrics.toStdString()});
    });
}

void LocalRows::SongStarted(const SongRef& song) {
    // The catalogue hears only of its own songs.
    if (song.path.empty()) catalogue_.SongStarted(song);
}
