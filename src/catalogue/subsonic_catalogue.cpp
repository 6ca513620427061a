/*
 * Serves a Subsonic server as the app's catalogue: searches, charts, start-up lists, hot keywords,
 * song addresses, lyrics and scrobbling. Each search or chart shares one Gathering across a chain
 * of requests. Ask spends one request from the Gathering's budget, and each answer adds songs,
 * deduplicated by id, then starts the next step until the items run out or the Gathering is
 * finished; a Done callback then shows the songs. ShowRows appends to the result list and mirrors
 * every row in rows_, so SongOfRow can recover a row's id later. A started song is scrobbled as
 * playing, and a single-shot timer later submits it as heard if the player is still on the same
 * address.
 */
#include "catalogue/subsonic_catalogue.h"

#include <QJsonArray>
#include <algorithm>
#include <set>

#include "catalogue/recent_searches.h"
#include "catalogue/song_resolver.h"
#include "catalogue/subsonic_answer.h"
#include "catalogue/text.h"
#include "catalogue/timed_lyrics.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

using Params = SubsonicClient::Params;

// Songs a call asks for at most, the most servers give.
constexpr size_t kPage = 500;
// A search keeps at most this many songs, two full pages of kPage.
constexpr size_t kSearchLimit = 1000;
// Each of the two random start-up lists shows this many rows.
constexpr size_t kStartupListSize = 30;
// The keyword box grows to at most this many entries, recent searches included, before singers
// stop being added.
constexpr size_t kHotKeywords = 20;
// What the status line holds of a failure.
constexpr size_t kCaptionChars = 60;
// Only the first search3 page asks for singers and albums; their albums' songs join the results
// after the song pages.
constexpr int kSearchArtists = 5;
constexpr int kSearchAlbums = 5;
// The newest chart reads the songs of this many newest albums, in the server's order.
constexpr int kNewestAlbums = 20;
// A gathering ends after this many requests or this long, whatever it has by then.
constexpr int kRequestBudget = 30;
// A catalogue scan reads at most this many pages, 8 × 500 = 4000 songs compared; the filtered
// chart also uses it as its request budget.
constexpr int kFilteredPages = 8;
constexpr std::chrono::seconds kGatherTime{10};
// Submitted as heard after half the song, but never later than this.
constexpr double kHeardAfterSeconds = 240;

std::string Number(size_t n) {
    return std::to_string(n);
}

// Ids come in the order the server lists the items, with repeats kept; a Gathering drops repeated
// songs when they are added.
std::vector<std::string> Ids(const QJsonArray& items) {
    std::vector<std::string> ids;
    for (const QJsonValue& item : items) ids.push_back(SubsonicId(item.toObject().value("id")));
    return ids;
}

// Names a saved file "title - singer", or just the title when the song has no singer.
std::string FileBase(const SongRef& song) {
    return song.singer == kNoSinger ? song.title : song.title + " - " + song.singer;
}

// OpenSubsonic's structured lyrics, as the lyrics text every source hands over: the first synced
// set where there is one, its lines stamped. A start that is no time a stamp can hold leaves its
// line unstamped.
LyricsAnswer StructuredLyrics(const QJsonObject& response) {
    const QJsonArray sets =
        SubsonicItems(response.value("lyricsList").toObject().value("structuredLyrics"));
    if (sets.isEmpty()) return {LyricsAnswer::NotFound, {}};
    QJsonObject chosen = sets.first().toObject();
    // The first synced set wins; when no set is synced, the first set stays chosen.
    for (const QJsonValue& set : sets)
        if (set.toObject().value("synced").toBool()) {
            chosen = set.toObject();
            break;
        }
    const QJsonArray lines = SubsonicItems(chosen.value("line"));
    if (lines.isEmpty()) return {LyricsAnswer::NotFound, {}};
    const bool synced = chosen.value("synced").toBool();
    std::string text;
    // OpenSubsonic's offset, like LRC's, shows the lines sooner when positive.
    if (synced && chosen.value("offset").isDouble())
        text += "[offset:" + std::to_string(chosen.value("offset").toInteger()) + "]\n";
    for (const QJsonValue& item : lines) {
        const QJsonObject line = item.toObject();
        // A missing or non-numeric start reads as -1 and goes to LyricsStamp like any other start.
        if (synced) text += LyricsStamp(line.value("start").toDouble(-1)).value_or("");
        text += line.value("value").toString().toStdString() + "\n";
    }
    return {LyricsAnswer::ShowText, text};
}

// Answers of the older getLyrics call; a value of only whitespace counts as not found.
LyricsAnswer PlainLyrics(const QJsonObject& response) {
    const QString value = response.value("lyrics").toObject().value("value").toString().trimmed();
    if (value.isEmpty()) return {LyricsAnswer::NotFound, {}};
    return {LyricsAnswer::ShowText, value.toStdString()};
}

}  // namespace

// One search or chart's progress across its chained requests, held by shared pointer so each
// pending answer keeps it alive until Done runs.
struct SubsonicCatalogue::Gathering {
    size_t limit;
    int requestsLeft;
    std::chrono::steady_clock::time_point deadline;
    std::vector<SongRef> songs;
    std::set<std::string> ids;

    // Any one limit ends the gathering; with a search's values that is 1000 songs, 30 requests or
    // 10 seconds, whichever comes first.
    bool Finished() const {
        return songs.size() >= limit || requestsLeft <= 0 ||
               std::chrono::steady_clock::now() >= deadline;
    }
    // Songs still wanted, capped at one page: limit 30 with 12 kept gives 18, limit 1000 with none
    // gives 500; the inner min keeps the unsigned subtraction from wrapping.
    size_t Room() const { return std::min(kPage, limit - std::min(limit, songs.size())); }
    // Adds the songs of `items` not listed yet that `keep` accepts, up to the limit.
    void Add(const QJsonArray& items, const std::function<bool(const QJsonObject&)>& keep = {}) {
        for (const QJsonValue& item : items) {
            // The limit is checked before each item, so a page can be taken in part; items `keep`
            // rejects take no room.
            if (songs.size() >= limit) return;
            const QJsonObject child = item.toObject();
            if (keep && !keep(child)) continue;
            SongRef song = SubsonicSong(child);
            // Songs repeat across search pages, singers' albums and genres; only the first with an
            // id is kept, so every song with an empty id after the first is dropped.
            if (ids.insert(song.id).second) songs.push_back(std::move(song));
        }
    }
};

SubsonicCatalogue::SubsonicCatalogue(AppState& state, MainWindow& window, Dialogs& dialogs,
                                     SettingsStore& settings, CatalogueRequests& requests,
                                     SubsonicAccount account, SubsonicClient::SecretSource secret,
                                     SubsonicClient::PasswordConsent consent)
    : state_(state),
      window_(window),
      dialogs_(dialogs),
      settings_(settings),
      client_(requests, std::move(account), std::move(secret), &settings, std::move(consent)),
      browsing_(client_, requests.http()) {
    // One timer for all songs: SongStarted restarts it, so only the latest song can be counted as
    // heard.
    heard_.setSingleShot(true);
    connect(&heard_, &QTimer::timeout, this, &SubsonicCatalogue::CountAsHeard);
}

std::string SubsonicCatalogue::ServerSays(const std::string& message) const {
    // Failures are reported with the server's address in front of the server's message.
    return "音乐服务器 " + client_.account().address + " 出错:" + message;
}

// A fresh callback on each call. A missing answer goes to the window's caption and is remembered
// in outageCaption_ so ShowRows can clear it; every other failure opens a box. A certificate
// failure also offers pinning, once per catalogue and only when offerPin is set.
SubsonicClient::Failed SubsonicCatalogue::ShowFailure() {
    return [this](const SubsonicFailure& failure) {
        if (failure.kind == SubsonicFailure::NoAnswer) {
            // The notice of the request queue tells it once; a box at every request would stop
            // the user at each search while the server is away.
            outageCaption_ = ShortenedText("音乐服务器没有答复:" + failure.message, kCaptionChars);
            window_.下载提示透明标签->setCaption(outageCaption_);
            return;
        }
        dialogs_.MessageBox(ServerSays(failure.message), "错误", Dialogs::Exclamation);
        if (failure.kind == SubsonicFailure::Certificate && !pinOffered_ && offerPin) {
            pinOffered_ = true;
            offerPin();
        }
    };
}

// For calls that fill the result list: the rows are put back before the failure is told.
SubsonicClient::Failed SubsonicCatalogue::ListFailure() {
    return [this](const SubsonicFailure& failure) {
        // The list was emptied for the answer that did not come: what it showed comes back.
        if (window_.播放列表框->rowCount() == 0 && !rows_.empty()) ShowRows(std::vector(rows_));
        ShowFailure()(failure);
    };
}

SubsonicCatalogue::GatheringPtr SubsonicCatalogue::Gather(size_t limit, int requests) const {
    // The deadline is counted from creation, so the ten seconds cover every request of the chain.
    return std::make_shared<Gathering>(
        Gathering{limit, requests, std::chrono::steady_clock::now() + kGatherTime, {}, {}});
}

void SubsonicCatalogue::Ask(const GatheringPtr& g, const std::string& method, const Params& params,
                            SubsonicClient::Ok ok) {
    // The request is counted when sent, so a request whose answer never comes still spends budget.
    --g->requestsLeft;
    client_.Call(Purpose::List, method, params, std::move(ok), ListFailure());
}

void SubsonicCatalogue::ShowRows(const std::vector<SongRef>& songs) {
    ResultList& list = *window_.播放列表框;
    // An empty list means a new result set: rows_ is emptied so its indices again match the list's
    // rows.
    if (list.rowCount() == 0) rows_.clear();
    // The caption is cleared only while it still shows the outage text, leaving any other notice
    // in place.
    if (!outageCaption_.empty() && window_.下载提示透明标签->caption() == outageCaption_)
        window_.下载提示透明标签->setCaption("");
    outageCaption_.clear();
    for (const SongRef& song : songs) {
        const int row = list.insertRow();
        // After the loop these point at the last row added and the row after it.
        state_.lastRowIndex = row;
        state_.listCursor = row + 1;
        list.setCellText(row, 0, std::to_string(row + 1));
        list.setCellText(row, 1, song.singer);
        list.setCellText(row, 2, song.title);
        // Rows are stored at the list's own index, so rows_ grows with the list even if rows are
        // inserted out of order.
        rows_.resize(static_cast<size_t>(row) + 1);
        rows_[static_cast<size_t>(row)] = song;
    }
    // Random play draws from every row.
    state_.listedCount = list.rowCount();
}

// ---- search

void SubsonicCatalogue::Search(const std::string& keyword) {
    RememberSearch(settings_, keyword);
    SearchPage(Gather(kSearchLimit, kRequestBudget), keyword, 0, {}, {});
}

// Pages through the server's song matches. Singers and albums are asked for on the first page
// only, their counts being 0 after it; with limit 1000, pages at offsets 0 and 500 fill it. Then
// the singers' albums and all albums' songs are read, and FoldedMatches shows the result.
void SubsonicCatalogue::SearchPage(const GatheringPtr& g, const std::string& keyword, size_t offset,
                                   std::deque<std::string> artists,
                                   std::deque<std::string> albums) {
    Ask(g, "search3",
        {{"query", keyword},
         {"songCount", Number(kPage)},
         {"songOffset", Number(offset)},
         {"artistCount", Number(offset == 0 ? kSearchArtists : 0)},
         {"albumCount", Number(offset == 0 ? kSearchAlbums : 0)}},
        [this, g, keyword, offset, artists, albums](const QJsonObject& response) mutable {
            const QJsonObject found = response.value("searchResult3").toObject();
            const QJsonArray songs = SubsonicItems(found.value("song"));
            g->Add(songs);
            for (const std::string& id : Ids(SubsonicItems(found.value("artist"))))
                artists.push_back(id);
            for (const std::string& id : Ids(SubsonicItems(found.value("album"))))
                albums.push_back(id);
            // Only a full page can have more behind it; a short page ends the song paging.
            if (static_cast<size_t>(songs.size()) == kPage && !g->Finished())
                return SearchPage(g, keyword, offset + kPage, std::move(artists),
                                  std::move(albums));
            ArtistAlbums(g, std::move(artists), std::move(albums),
                         [this, keyword](const GatheringPtr& all) { FoldedMatches(all, keyword); });
        });
}

void SubsonicCatalogue::FoldedMatches(const GatheringPtr& g, const std::string& keyword) {
    const Done show = [this](const GatheringPtr& all) { ShowRows(all->songs); };
    // Most servers compare letters as they are: "muller" misses "Müller", "ｃａｆｅ" misses
    // "Cafe". Where the server's own search found nothing, the catalogue's first pages are read
    // and compared folded, by title, singer and album.
    if (!g->songs.empty() || g->Finished()) return show(g);
    // The keyword is folded once, and each song's fields are folded as the scan reaches them.
    const std::string folded = FoldedForSearch(keyword);
    ScanCatalogue(
        g,
        [folded](const QJsonObject& child) {
            for (const char* field : {"title", "artist", "album"})
                if (FoldedForSearch(child.value(field).toString().toStdString()).find(folded) !=
                    std::string::npos)
                    return true;
            return false;
        },
        0, kFilteredPages, show);
}

// One getArtist request per singer, taken from the front; its album ids queue behind those the
// search found, and AlbumSongs reads them all after the singers.
void SubsonicCatalogue::ArtistAlbums(const GatheringPtr& g, std::deque<std::string> artists,
                                     std::deque<std::string> albums, Done done) {
    if (artists.empty() || g->Finished()) return AlbumSongs(g, std::move(albums), std::move(done));
    const std::string artist = artists.front();
    artists.pop_front();
    Ask(g, "getArtist", {{"id", artist}},
        [this, g, artists, albums, done](const QJsonObject& response) mutable {
            for (const std::string& id :
                 Ids(SubsonicItems(response.value("artist").toObject().value("album"))))
                albums.push_back(id);
            ArtistAlbums(g, std::move(artists), std::move(albums), std::move(done));
        });
}

void SubsonicCatalogue::AlbumSongs(const GatheringPtr& g, std::deque<std::string> albums,
                                   Done done) {
    // Every album is one request, so a long queue is cut short once the budget, deadline or limit
    // is reached.
    if (albums.empty() || g->Finished()) return done(g);
    const std::string album = albums.front();
    albums.pop_front();
    Ask(g, "getAlbum", {{"id", album}},
        [this, g, albums, done](const QJsonObject& response) mutable {
            g->Add(SubsonicItems(response.value("album").toObject().value("song")));
            AlbumSongs(g, std::move(albums), std::move(done));
        });
}

// ---- charts

void SubsonicCatalogue::LoadChart(const std::string& listId) {
    // Each chart kind gathers differently, and every path ends with the songs gathered shown.
    const SubsonicChart chart = SubsonicChartFor(listId);
    const Done show = [this](const GatheringPtr& g) { ShowRows(g->songs); };
    switch (chart.kind) {
        case SubsonicChart::Random:
            // One request only: a random chart asks once for as many songs as fit.
            return RandomSongs(Gather(chart.limit, 1), {}, show);
        case SubsonicChart::Years: {
            Params years;
            // A year of 0 or less leaves that end of the range open.
            if (chart.fromYear > 0) years.emplace_back("fromYear", std::to_string(chart.fromYear));
            if (chart.toYear > 0) years.emplace_back("toYear", std::to_string(chart.toYear));
            const GatheringPtr g = Gather(chart.limit, kRequestBudget);
            if (chart.words.empty()) return RandomSongs(g, years, show);
            // Matching genres are read first, and random songs of the years fill what room is
            // left.
            return MatchingGenres(g, chart.words, [this, years, show](const GatheringPtr& all) {
                if (all->Finished()) return show(all);
                RandomSongs(all, years, show);
            });
        }
        case SubsonicChart::Newest: {
            const GatheringPtr g = Gather(chart.limit, kRequestBudget);
            return Ask(
                g, "getAlbumList2", {{"type", "newest"}, {"size", Number(kNewestAlbums)}},
                [this, g, show](const QJsonObject& response) {
                    const std::vector<std::string> ids =
                        Ids(SubsonicItems(response.value("albumList2").toObject().value("album")));
                    // The album ids seed AlbumSongs' queue directly, in the server's newest-first
                    // order.
                    AlbumSongs(g, {ids.begin(), ids.end()}, show);
                });
        }
        case SubsonicChart::Genres:
            return MatchingGenres(Gather(chart.limit, kRequestBudget), chart.words, show);
        case SubsonicChart::Filtered:
            // Reads the whole catalogue up to kFilteredPages pages and keeps the songs whose
            // script, singer or genre fits the chart.
            return ScanCatalogue(
                Gather(chart.limit, kFilteredPages),
                [chart](const QJsonObject& child) {
                    const std::string singer = child.value("artist").toString().toStdString();
                    // Title and singer together: a Japanese title sung by a singer written in
                    // kanji is Japanese.
                    const std::string named =
                        child.value("title").toString().toStdString() + " " + singer;
                    for (const SubsonicChart::Script script : chart.scripts)
                        if (WrittenIn(named, script)) return true;
                    return ContainsAnyWord(singer, chart.singerWords) ||
                           ContainsAnyWord(child.value("genre").toString().toStdString(),
                                           chart.words);
                },
                0, kFilteredPages, show);
    }
}

void SubsonicCatalogue::RandomSongs(const GatheringPtr& g, Params params, Done done) {
    // `params` is taken by value, so the size added here stays out of the year range the caller
    // keeps; the size asked is the room left, at most a page.
    params.emplace_back("size", Number(g->Room()));
    Ask(g, "getRandomSongs", params, [g, done](const QJsonObject& response) {
        g->Add(SubsonicItems(response.value("randomSongs").toObject().value("song")));
        done(g);
    });
}

void SubsonicCatalogue::MatchingGenres(const GatheringPtr& g, const std::vector<std::string>& words,
                                       Done done) {
    // Genre names containing any of the chart's words are queued, in the server's order.
    Ask(g, "getGenres", {}, [this, g, words, done](const QJsonObject& response) {
        std::deque<std::string> matching;
        for (const QJsonValue& item :
             SubsonicItems(response.value("genres").toObject().value("genre"))) {
            const std::string name = item.toObject().value("value").toString().toStdString();
            if (ContainsAnyWord(name, words)) matching.push_back(name);
        }
        GenreSongs(g, std::move(matching), 0, done);
    });
}

// Pages through the front genre until a short page, then starts the next genre at offset 0. A
// genre of 1200 songs is read at offsets 0, 500 and 1000, the last page of 200 moving on.
void SubsonicCatalogue::GenreSongs(const GatheringPtr& g, std::deque<std::string> genres,
                                   size_t offset, Done done) {
    if (genres.empty() || g->Finished()) return done(g);
    Ask(g, "getSongsByGenre",
        {{"genre", genres.front()}, {"count", Number(kPage)}, {"offset", Number(offset)}},
        [this, g, genres, offset, done](const QJsonObject& response) mutable {
            const QJsonArray songs =
                SubsonicItems(response.value("songsByGenre").toObject().value("song"));
            g->Add(songs);
            if (static_cast<size_t>(songs.size()) == kPage)
                return GenreSongs(g, std::move(genres), offset + kPage, std::move(done));
            genres.pop_front();
            GenreSongs(g, std::move(genres), 0, std::move(done));
        });
}

// Stops on a short page, when the gathering is finished, or after `pagesLeft` pages: with 8 pages,
// offsets 0 to 3500.
void SubsonicCatalogue::ScanCatalogue(const GatheringPtr& g, Keep keep, size_t offset,
                                      int pagesLeft, Done done) {
    // An empty query lists the whole catalogue, a page at a time.
    Ask(g, "search3",
        {{"query", ""},
         {"songCount", Number(kPage)},
         {"songOffset", Number(offset)},
         {"artistCount", "0"},
         {"albumCount", "0"}},
        [this, g, keep, offset, pagesLeft, done](const QJsonObject& response) {
            const QJsonArray songs =
                SubsonicItems(response.value("searchResult3").toObject().value("song"));
            g->Add(songs, keep);
            if (static_cast<size_t>(songs.size()) == kPage && pagesLeft > 1 && !g->Finished())
                return ScanCatalogue(g, keep, offset + kPage, pagesLeft - 1, done);
            done(g);
        });
}

// ---- start-up lists and hot keywords

void SubsonicCatalogue::LoadStartupLists(std::function<void()> then) {
    // Two separate random lists, the second asked only after the first answers, so the first
    // list's rows come first.
    const Params size{{"size", Number(kStartupListSize)}};
    const auto songs = [](const QJsonObject& response) {
        // A server may answer with more than asked: the rows are the ones asked for.
        std::vector<SongRef> list;
        for (const QJsonValue& item :
             SubsonicItems(response.value("randomSongs").toObject().value("song"))) {
            if (list.size() == kStartupListSize) break;
            list.push_back(SubsonicSong(item.toObject()));
        }
        return list;
    };
    client_.Call(
        Purpose::List, "getRandomSongs", size,
        [this, then, size, songs](const QJsonObject& featured) {
            client_.Call(
                Purpose::List, "getRandomSongs", size,
                [this, then, first = songs(featured), songs](const QJsonObject& results) {
                    ShowRows(first);
                    ShowRows(songs(results));
                    if (then) then();
                },
                ListFailure(), then);
        },
        ListFailure(), then);
}

void SubsonicCatalogue::LoadHotKeywords() {
    QComboBox& box = *window_.关键字框;
    // Recent searches come first, so singers only fill what room is left.
    for (const std::string& keyword : RecentSearches(settings_))
        box.addItem(QString::fromStdString(keyword));
    // Leaves the box showing no choice, so nothing is searched or typed in unasked.
    box.setCurrentIndex(-1);
    client_.Call(
        Purpose::Keywords, "getArtists", {},
        [&box](const QJsonObject& response) {
            std::vector<std::pair<int, QString>> artists;
            for (const QJsonValue& index :
                 SubsonicItems(response.value("artists").toObject().value("index")))
                for (const QJsonValue& item : SubsonicItems(index.toObject().value("artist"))) {
                    const QJsonObject artist = item.toObject();
                    artists.emplace_back(artist.value("albumCount").toInt(),
                                         artist.value("name").toString());
                }
            // Singers with the most albums come first; the stable sort keeps the server's order
            // among equal counts.
            std::stable_sort(artists.begin(), artists.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& [albums, name] : artists) {
                if (static_cast<size_t>(box.count()) >= kHotKeywords) break;
                // Singers without a name, or already in the box as a recent search, are skipped.
                if (!name.isEmpty() && box.findText(name) < 0) box.addItem(name);
            }
            box.setCurrentIndex(-1);
        },
        ShowFailure());
}

// ---- songs

SongRef SubsonicCatalogue::SongOfRow(int row) const {
    const ResultList& list = *window_.播放列表框;
    const std::string title = list.cellText(row, 2);
    // The stored song is used only while the row's title still matches it, so a row changed or
    // added outside ShowRows is not given another song's id.
    if (row >= 0 && static_cast<size_t>(row) < rows_.size() &&
        rows_[static_cast<size_t>(row)].title == title)
        return rows_[static_cast<size_t>(row)];
    // A row the server did not list has no id: nothing to find it by.
    SongRef song;
    song.title = title;
    song.singer = list.cellText(row, 1);
    return song;
}

void SubsonicCatalogue::Locate(Purpose purpose, const SongRef& song,
                               std::function<void(const SongLocation&)> then) {
    // A song without an id has no address: `then` gets an empty location at once.
    if (song.id.empty()) return then({});
    client_.Address(
        purpose, purpose == Purpose::Download ? "download" : "stream", {{"id", song.id}},
        [this, purpose, song, then](const std::string& used, const std::string& shown) {
            // A prepared song is played from its address when the player moves on to it.
            if (purpose == Purpose::Play || purpose == Purpose::Prepare) playAddress_ = used;
            then({used, shown, FileBase(song), song.suffix});
        },
        ShowFailure());
}

std::string SubsonicCatalogue::ShownAddress(const std::string& address) const {
    return client_.ShownAddress(address);
}

void SubsonicCatalogue::Drop(Purpose purpose) {
    client_.Drop(purpose);
}

void SubsonicCatalogue::FindLyrics(const SongRef& song,
                                   std::function<void(const LyricsAnswer&)> then) {
    if (song.id.empty()) return then({LyricsAnswer::NotFound, {}});
    const SubsonicClient::Failed failed = [this, then](const std::string& message) {
        then({LyricsAnswer::Failed, ServerSays(message)});
    };
    // Settle runs first so Offers can know whether the server has the OpenSubsonic songLyrics
    // extension: structured lyrics are asked by id, otherwise plain lyrics by singer and title.
    client_.Settle(
        Purpose::Lyrics,
        [this, song, then, failed] {
            if (client_.Offers("songLyrics")) {
                client_.Call(
                    Purpose::Lyrics, "getLyricsBySongId", {{"id", song.id}},
                    [then](const QJsonObject& response) { then(StructuredLyrics(response)); },
                    failed);
                return;
            }
            client_.Call(
                Purpose::Lyrics, "getLyrics",
                {{"artist", song.singer == kNoSinger ? "" : song.singer}, {"title", song.title}},
                [then](const QJsonObject& response) { then(PlainLyrics(response)); }, failed);
        },
        failed);
}

// ---- scrobbling

void SubsonicCatalogue::SongStarted(const SongRef& song) {
    if (song.id.empty()) return;
    // The address Locate kept is the one CountAsHeard compares the player's against later.
    heardAddress_ = playAddress_;
    heardId_ = song.id;
    Scrobble(song.id, false);
    // A 180-second song counts as heard after 90 s, a 600-second song after 240 s, and a song of
    // unknown length after 240 s.
    const double after =
        song.length > 0 ? std::min(song.length / 2, kHeardAfterSeconds) : kHeardAfterSeconds;
    heard_.start(static_cast<int>(after * 1000));
}

void SubsonicCatalogue::CountAsHeard() {
    const MediaPlayer& player = window_.MP3播放器;
    const int state = player.playState();
    // The song is counted only while the player is still on the same address and playing, paused
    // or buffering; a song skipped or stopped before the timer ends is not counted.
    if (player.URL() != heardAddress_ ||
        (state != Playing && state != Paused && state != Buffering))
        return;
    Scrobble(heardId_, true);
}

// `submission` false tells the server the song is now playing; true counts it as heard.
void SubsonicCatalogue::Scrobble(const std::string& id, bool submission) {
    // Only the first failure is shown: a server without scrobbling would say so at every song.
    client_.Call(
        Purpose::Play, "scrobble", {{"id", id}, {"submission", submission ? "true" : "false"}},
        [](const QJsonObject&) {},
        [this](const SubsonicFailure& failure) {
            if (scrobbleFailureShown_) return;
            scrobbleFailureShown_ = true;
            ShowFailure()(failure);
        });
}
