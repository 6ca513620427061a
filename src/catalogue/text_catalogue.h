#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "catalogue/requests.h"
#include "catalogue/song_resolver.h"

struct AppState;
class MainWindow;
class RandomSource;

// The catalogue service's text protocol: every request, its bytes and order, and the shared
// state it records are those the program has always made. A row's song is its title and singer;
// its address is found by the song-location request.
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

  private:
    // One row for every piece after the first, numbered from 1.
    void FillFromPieces(const std::vector<std::string>& pieces);
    // Appends one row for one piece of a list response: the running number, the singer (or
    // "Orvanta") and the song title.
    void AppendEntryRow(const std::string& piece, int number);
    void ShowBothLists();
    LyricsAnswer LyricsFromLocation();

    AppState& state_;
    MainWindow& window_;
    CatalogueRequests& requests_;
    RandomSource& random_;
    const CatalogueEndpoints& endpoints_;
    SongResolver resolver_;
};
