#pragma once

#include <QObject>
#include <map>
#include <string>

#include "catalogue/catalogue_source.h"
#include "playback/lyrics_file.h"

struct AppState;
class MainWindow;

// The user's own files as rows of the result list, over the catalogue source in use: a file's
// song is found at once, at its path; every other row and request is the catalogue's. A new list
// (the list emptied) forgets the files' rows.
class LocalRows : public CatalogueSource {
  public:
    LocalRows(AppState& state, MainWindow& window, CatalogueSource& catalogue);

    // Appends a row for the readable file at `path`, numbered on from the last row, its singer
    // and title from its tags (no singer, and the file's name, where they say nothing); returns
    // the row.
    int Append(const std::string& path);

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

  private:
    AppState& state_;
    MainWindow& window_;
    CatalogueSource& catalogue_;
    std::map<int, SongRef> files_;  // by row
    QObject context_;               // of the connection that forgets the rows
    LyricsFileReader lyricsFiles_;
};
