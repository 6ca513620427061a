#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "playback/file_reader.h"
#include "playback/lyrics_file.h"

struct AppState;
class MainWindow;

// The user's own files as rows of the result list, over the catalogue source in use: a file's
// song is found at once, at its path; every other row and request is the catalogue's. A new list
// (the list emptied) forgets the files' rows and drops the files still on their way.
class LocalRows : public CatalogueSource {
  public:
    using Refused = std::vector<std::pair<std::string, std::string>>;  // the path, why

    LocalRows(AppState& state, MainWindow& window, CatalogueSource& catalogue);

    // Appends a row for each readable file among `paths` and the audio files of its folders,
    // numbered on from the last row, after the files of additions still on their way. The files
    // are read in the background; the rows land in batches while the status line counts them.
    // `landed` runs once, with the first row, when the first rows are in; `done` once all are,
    // with the paths refused. A new list drops the addition: neither runs any more.
    void Add(const std::vector<std::string>& paths, std::vector<std::string> audioExtensions,
             std::function<void(int first)> landed, std::function<void(const Refused&)> done);
    // Drops the additions on their way.
    void StopAdding();
    bool AddingFiles() const override { return !additions_.empty(); }

    void Search(const std::string& keyword) override { catalogue_.Search(keyword); }
    void LoadChart(const std::string& listId) override { catalogue_.LoadChart(listId); }
    void LoadStartupLists(std::function<void()> then) override {
        catalogue_.LoadStartupLists(std::move(then));
    }
    void LoadHotKeywords() override { catalogue_.LoadHotKeywords(); }
    SongRef SongOfRow(int row) const override;
    void Locate(Purpose purpose, const SongRef& song,
                std::function<void(const SongLocation&)> then) override;
    // A file's lyrics are the .lrc file beside it, read off the window's thread.
    void FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) override;
    void Drop(Purpose purpose) override { catalogue_.Drop(purpose); }
    std::string ShownAddress(const std::string& address) const override {
        return catalogue_.ShownAddress(address);
    }
    void SongStarted(const SongRef& song) override;
    LibraryBrowsing* Browsing() override { return catalogue_.Browsing(); }
    // Makes `songs` the list, one row each, in order: the rows a browsed song is played,
    // downloaded or looked at from, which continuous play then follows.
    void ShowSongs(std::vector<SongRef> songs);
    // Hears of every song given to the player, whatever its source.
    std::function<void(const SongRef&)> songStarted;
    // The song that plays after `song` when play goes on in order; none in a shuffle or when
    // nothing follows. A song located to play is handed to the player with its gain from it.
    std::function<std::optional<SongRef>(const SongRef& song)> songAfter;

  private:
    struct Addition {
        std::function<void(int)> landed;
        std::function<void(const Refused&)> done;
    };
    int Append(SongRef song);
    void Land(uint64_t id, const FileBatch& batch);
    void ShowProgress(const std::string& text);

    AppState& state_;
    MainWindow& window_;
    CatalogueSource& catalogue_;
    std::map<int, SongRef> files_;            // by row
    std::optional<SongRef> lastStarted_;      // the song heard before the next
    std::map<uint64_t, Addition> additions_;  // on their way, by number
    std::string progressShown_;               // the status line's text while files are added
    QObject context_;                         // of the connection that forgets the rows
    FileReader reader_{[this](uint64_t id, const FileBatch& batch) { Land(id, batch); }};
    LyricsFileReader lyricsFiles_;
};
