#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "catalogue/subsonic_browsing.h"
#include "catalogue/subsonic_charts.h"
#include "catalogue/subsonic_client.h"

struct AppState;
class Dialogs;
class MainWindow;
class SettingsStore;

// A Subsonic or OpenSubsonic server as the catalogue (the README's table shows which calls each
// command makes). Rows carry the server's song ids; lists are asked for in pages of 500 within
// their limits and never show more rows than asked. A failure the server explains is shown with
// its message; a server that does not answer is told once (the notice and the status line) and
// leaves the list as it was; a refused certificate offers the server dialog, to trust it.
class SubsonicCatalogue : public QObject, public CatalogueSource {
    Q_OBJECT
  public:
    // `settings` keeps the recent searches and the way to log in across runs.
    SubsonicCatalogue(AppState& state, MainWindow& window, Dialogs& dialogs,
                      SettingsStore& settings, CatalogueRequests& requests, SubsonicAccount account,
                      SubsonicClient::SecretSource secret,
                      SubsonicClient::PasswordConsent consent = {});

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
    void SongStarted(const SongRef& song) override;
    LibraryBrowsing* Browsing() override { return &browsing_; }

    const SubsonicClient& client() const { return client_; }
    // Runs out when the song playing counts as heard (half its length, at most 4 minutes).
    QTimer& heardTimer() { return heard_; }
    // Opens the server dialog, where a refused certificate can be looked at and trusted.
    std::function<void()> offerPin;

  private:
    struct Gathering;
    using GatheringPtr = std::shared_ptr<Gathering>;
    using Done = std::function<void(const GatheringPtr&)>;
    using Keep = std::function<bool(const QJsonObject& child)>;

    GatheringPtr Gather(size_t limit, int requests) const;
    // One list request of a gathering, counted against its budget.
    void Ask(const GatheringPtr& g, const std::string& method, const SubsonicClient::Params& params,
             SubsonicClient::Ok ok);
    void SearchPage(const GatheringPtr& g, const std::string& keyword, size_t offset,
                    std::deque<std::string> artists, std::deque<std::string> albums);
    // Adds the songs the server's search missed that match `keyword` folded, then shows all.
    void FoldedMatches(const GatheringPtr& g, const std::string& keyword);
    void ArtistAlbums(const GatheringPtr& g, std::deque<std::string> artists,
                      std::deque<std::string> albums, Done done);
    void AlbumSongs(const GatheringPtr& g, std::deque<std::string> albums, Done done);
    // The songs of every server genre whose name contains one of `words`.
    void MatchingGenres(const GatheringPtr& g, const std::vector<std::string>& words, Done done);
    void GenreSongs(const GatheringPtr& g, std::deque<std::string> genres, size_t offset,
                    Done done);
    // The catalogue's songs that `keep` accepts, from `offset` on, reading at most `pagesLeft`
    // pages.
    void ScanCatalogue(const GatheringPtr& g, Keep keep, size_t offset, int pagesLeft, Done done);
    void RandomSongs(const GatheringPtr& g, SubsonicClient::Params params, Done done);
    // Appends rows for `songs` below those shown, numbered on from them.
    void ShowRows(const std::vector<SongRef>& songs);
    void Scrobble(const std::string& id, bool submission);
    void CountAsHeard();
    // The text a failure is shown with: the server and its own message.
    std::string ServerSays(const std::string& message) const;
    SubsonicClient::Failed ShowFailure();
    // ShowFailure for a list, which then shows the rows it showed before.
    SubsonicClient::Failed ListFailure();

    AppState& state_;
    MainWindow& window_;
    Dialogs& dialogs_;
    SettingsStore& settings_;
    SubsonicClient client_;
    SubsonicBrowsing browsing_;
    // The songs of the rows, by row.
    std::vector<SongRef> rows_;
    std::string playAddress_;
    std::string heardAddress_;
    std::string heardId_;
    QTimer heard_;
    bool scrobbleFailureShown_ = false;
    bool pinOffered_ = false;
    std::string outageCaption_;
};
