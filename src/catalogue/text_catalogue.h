#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "catalogue/requests.h"
#include "catalogue/song_resolver.h"

struct AppState;
class MainWindow;
class RandomSource;

// The catalogue service's text protocol: every request, its bytes and order, and the shared
// state it records are those the program has always made. A row's song is its title and singer;
// its address is found by the song-location request. The catalogue service this program started
// also names the file of a located song: its path is then what is shown of the address.
class TextCatalogue : public CatalogueSource {
  public:
    TextCatalogue(AppState& state, MainWindow& window, CatalogueRequests& requests,
                  RandomSource& random, const CatalogueEndpoints& endpoints)
        : state_(state),
          window_(window),
          requests_(requests),
          random_(random),
          endpoints_(endpoints),
          resolver_(state, requests, endpoints) {}

    void Search(const std::string& keyword) override;
    void LoadChart(const std::string& listId) override;
    void LoadStartupLists(std::function<void()> then) override;
    void LoadHotKeywords() override;
    SongRef SongOfRow(int row) const override;
    void Locate(Purpose purpose, const SongRef& song,
                std::function<void(const SongLocation&)> then) override;
    void FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) override;
    void Drop(Purpose purpose) override;
    std::string ShownAddress(const std::string& address) const override;

    // From now on a path in a location answer is believed for files under `folder` (the real
    // path of the music folder of the program's own service); empty: never.
    void ShowPathsUnder(const std::string& folder) { ownFolder_ = folder; }
    // The text protocol cannot browse; the program's own service can, through `browsing` (null:
    // none).
    void OfferBrowsing(LibraryBrowsing* browsing) { browsing_ = browsing; }
    LibraryBrowsing* Browsing() override { return browsing_; }

  private:
    // One row for every piece after the first, numbered from 1.
    void FillFromPieces(const std::vector<std::string>& pieces);
    // Appends one row for one piece of a list response: the running number, the singer (or
    // "Orvanta") and the song title.
    void AppendEntryRow(const std::string& piece, int number);
    void ShowBothLists();
    LyricsAnswer LyricsFromLocation();
    // The file path the last location answer names under ownFolder_; empty when none.
    std::string OwnPath() const;

    AppState& state_;
    MainWindow& window_;
    CatalogueRequests& requests_;
    RandomSource& random_;
    const CatalogueEndpoints& endpoints_;
    SongResolver resolver_;
    std::string ownFolder_;
    LibraryBrowsing* browsing_ = nullptr;
    // The file of every address located from the own service this run.
    std::unordered_map<std::string, std::string> paths_;
};
