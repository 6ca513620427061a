/*
 * Browses a Subsonic server's library for the list views: each Singers, Albums, Songs or Cover
 * call returns a ticket and answers later through `done`. Every request first waits in Ready until
 * the client's login is settled. Ask then gets an address from the client and fetches it through
 * fetches_, keeping the fetch under the ticket in running_ so that Cancel and the destructor can
 * stop it. Lists the server cannot page as the table needs are fetched whole, then filtered,
 * sorted and kept in singers_, albums_ or songs_ under a key, so later pages are sliced without
 * asking again. Names met on the way fill singerIds_ and albumIds_, which later album and song
 * calls need to turn names into ids.
 */
#include "catalogue/subsonic_browsing.h"

#include <QJsonArray>
#include <QMetaObject>
#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "catalogue/subsonic_answer.h"
#include "catalogue/text.h"

namespace {

using Params = SubsonicClient::Params;
using Column = LibraryBrowsing::Column;
using Song = LibraryBrowsing::Song;
using Named = SubsonicBrowsing::Named;
using Listed = SubsonicBrowsing::Listed;

// Songs and albums a call asks for at most, and the songs the filter finds at most: the same
// limits as the search of the list.
constexpr int kPage = 500;
// FoundSongs stops asking once this many songs are found and trims any surplus.
constexpr size_t kFound = 1000;
// A singer's songs come album by album: at most this many albums.
constexpr size_t kSingerAlbums = 30;
// Passed to getCoverArt as the wanted side of the picture.
constexpr char kCoverSide[] = "64";

std::string Number(int64_t n) {
    return std::to_string(n);
}

// Whether `text` matches the filter, already folded; an empty filter matches everything.
bool Matches(const std::string& folded, const std::string& text) {
    // The filter is folded once by the caller and each text is folded here, so both sides are
    // compared in the same folded form.
    return folded.empty() || FoldedForSearch(text).find(folded) != std::string::npos;
}

// An absent name gives "*" and a present one "=" plus the name, so a query with no singer and one
// with an empty singer name get different cache keys.
std::string Key(const std::optional<std::string>& name) {
    return name ? "=" + *name : "*";
}

// The newline keeps singer "A" with album "B C" apart from singer "A B" with album "C", as long as
// names hold no newline.
std::string AlbumKey(const std::string& singer, const std::string& album) {
    return singer + '\n' + album;
}

Song BrowsedSong(const QJsonObject& child) {
    Song song;
    song.ref = SubsonicSong(child);
    song.album = child.value("album").toString().toStdString();
    song.genre = child.value("genre").toString().toStdString();
    // The file suffix is what the type column shows and sorts by.
    song.type = song.ref.suffix;
    song.track = child.value("track").toInt();
    song.year = child.value("year").toInt();
    song.cover = SubsonicId(child.value("coverArt"));
    return song;
}

std::vector<Song> BrowsedSongs(const QJsonValue& value) {
    std::vector<Song> songs;
    for (const QJsonValue& item : SubsonicItems(value))
        songs.push_back(BrowsedSong(item.toObject()));
    return songs;
}

std::vector<Listed> BrowsedAlbums(const QJsonValue& value, const std::string& server) {
    std::vector<Listed> albums;
    for (const QJsonValue& item : SubsonicItems(value)) {
        const QJsonObject o = item.toObject();
        Listed listed{SubsonicId(o.value("id")), {}};
        LibraryBrowsing::Album& album = listed.album;
        album.name = o.value("name").toString().toStdString();
        album.singer = o.value("artist").toString().toStdString();
        album.year = o.value("year").toInt();
        album.songs = o.value("songCount").toInteger();
        album.cover = SubsonicId(o.value("coverArt"));
        // The server's ids of pictures last as long as its library: kept by server and id.
        if (!album.cover.empty()) album.coverKey = server + "#" + album.cover;
        albums.push_back(std::move(listed));
    }
    return albums;
}

// How the table sorts: by the column, then as an album lists its songs.
bool Before(const Song& a, const Song& b, Column column) {
    const auto shown = [](const Song& s) {
        // Singer, album, track, title: rows that tie on the chosen column fall back to this order,
        // which lists each album's songs in track order.
        return std::tie(s.ref.singer, s.album, s.track, s.ref.title);
    };
    switch (column) {
        case Column::Track:
            // Tracks that tie fall back to the album name; a further tie keeps the earlier order,
            // since Sort is stable.
            return std::tie(a.track, a.album) < std::tie(b.track, b.album);
        case Column::Title:
            return a.ref.title < b.ref.title;
        case Column::Album:
            return std::tie(a.album, a.track) < std::tie(b.album, b.track);
        case Column::Length:
            return a.ref.length < b.ref.length;
        case Column::Year:
            return a.year < b.year;
        case Column::Genre:
            return a.genre < b.genre;
        case Column::Type:
            return a.type < b.type;
        case Column::Singer:
            // Singer has no comparison of its own: it sorts by the full shown order below.
            break;
    }
    return shown(a) < shown(b);
}

void Sort(std::vector<Song>& songs, const LibraryBrowsing::Query& query) {
    std::stable_sort(songs.begin(), songs.end(), [&query](const Song& a, const Song& b) {
        // Descending swaps the arguments instead of negating the result, so equal rows keep their
        // previous order either way.
        return query.descending ? Before(b, a, query.sort) : Before(a, b, query.sort);
    });
}

// The songs that match the filter by title, singer or album.
std::vector<Song> Filtered(std::vector<Song> songs, const std::string& filter) {
    const std::string folded = FoldedForSearch(filter);
    // A song stays when any one of its title, singer or album contains the folded filter.
    std::erase_if(songs, [&folded](const Song& s) {
        return !Matches(folded, s.ref.title) && !Matches(folded, s.ref.singer) &&
               !Matches(folded, s.album);
    });
    return songs;
}

template <class Row, class From>
LibraryBrowsing::Page<Row> Slice(const std::vector<From>& rows, int offset, int limit,
                                 Row (*row)(const From&)) {
    LibraryBrowsing::Page<Row> page;
    // total counts every kept row, not just the slice, so the view knows how far the list goes.
    page.total = static_cast<int64_t>(rows.size());
    // A negative offset starts at row 0, and a limit of zero or less gives no rows but still sets
    // the total. E.g. 120 rows with offset 100 and limit 50 give rows 100 to 119, total 120.
    for (size_t at = static_cast<size_t>(std::max(offset, 0));
         at < rows.size() && page.rows.size() < static_cast<size_t>(limit); ++at)
        page.rows.push_back(row(rows[at]));
    return page;
}

// Identity row maker, so Slice can page songs that are kept as Song already.
Song Same(const Song& song) {
    return song;
}

// A page of a list the server pages without counting: it holds at least one page more while
// the pages come full.
template <class Row>
LibraryBrowsing::Page<Row> Open(std::vector<Row> rows, int offset, int limit) {
    LibraryBrowsing::Page<Row> page;
    // E.g. offset 100 and limit 50: a full 50 rows give total 200, so the view asks for another
    // page; 20 rows give total 120, the true end.
    const int64_t shown = offset + static_cast<int64_t>(rows.size());
    page.total = static_cast<int>(rows.size()) >= limit ? shown + limit : shown;
    page.rows = std::move(rows);
    return page;
}

template <class Row>
LibraryBrowsing::Page<Row> Failed(const std::string& failure) {
    LibraryBrowsing::Page<Row> page;
    // Rows stay empty and total keeps its default; only failure is set.
    page.failure = failure;
    return page;
}

}  // namespace

SubsonicBrowsing::~SubsonicBrowsing() {
    // A fetch of 0 means nothing is on its way for that ticket, so only real fetches are
    // cancelled.
    for (const auto& [ours, fetch] : running_)
        if (fetch != 0) fetches_.Cancel(fetch);
}

LibraryBrowsing::Ticket SubsonicBrowsing::Begin() {
    // Each call gets the next number from next_; the 0 stored with it means no fetch has started
    // yet.
    running_[++next_] = 0;
    return next_;
}

void SubsonicBrowsing::Cancel(Ticket ticket) {
    const auto at = running_.find(ticket);
    if (at == running_.end()) return;
    // Erasing the ticket is what makes the later callbacks, which check Running, drop their
    // answers.
    if (at->second != 0) fetches_.Cancel(at->second);
    running_.erase(at);
}

void SubsonicBrowsing::Ready(std::function<void()> then, SubsonicClient::Failed failed) {
    // With any login state but Unknown, `then` runs at once, inside this call.
    if (client_.login() != SubsonicClient::Login::Unknown) return then();
    // The client settles one wait of a purpose at a time: the calls wait here together.
    waiting_.push_back({std::move(then), std::move(failed)});
    // Only the first waiter starts Settle; the others are answered together with it.
    if (waiting_.size() > 1) return;
    // exchange empties waiting_ before the callbacks run, so a callback that has to wait again
    // starts a fresh Settle instead of joining the list being walked.
    const auto all = [this] { return std::exchange(waiting_, {}); };
    client_.Settle(
        CatalogueRequests::Browse,
        [all] {
            for (const Waiting& w : all()) w.then();
        },
        [all](const SubsonicFailure& failure) {
            for (const Waiting& w : all()) w.failed(failure);
        });
}

template <class Made>
void SubsonicBrowsing::Ask(Ticket ticket, const std::string& method, const Params& params,
                           std::function<Made(const QJsonObject& response)> read, Then<Made> then) {
    struct Read {
        Made made{};
        std::string failure;
    };
    // Failures before the fetch, from the login or from building the address, reach `then` with an
    // empty result and the failure's message, unless the ticket was cancelled.
    const SubsonicClient::Failed failed = [this, ticket, then](const SubsonicFailure& failure) {
        if (Running(ticket)) then(Made{}, failure.message);
    };
    Ready(
        [this, ticket, method, params, read, then, failed] {
            // Cancelled while waiting for the login: nothing is asked.
            if (!Running(ticket)) return;
            client_.Address(
                CatalogueRequests::Browse, method, params,
                [this, ticket, read, then](const std::string& used, const std::string&) {
                    // The fetch id replaces the 0, so Cancel can stop this very request.
                    running_[ticket] = fetches_.Fetch<Read>(
                        used,
                        [read](const std::string& body, const std::string& transport) {
                            const SubsonicAnswer answer = ReadSubsonicAnswer(body);
                            if (answer.ok) return Read{read(answer.response), {}};
                            // A transport failure's text wins over any message that could be read
                            // from the body.
                            return Read{{}, transport.empty() ? answer.message : transport};
                        },
                        [this, ticket, then](Read answer) {
                            if (!Running(ticket)) return;
                            // Back to 0: the fetch is over, but the ticket stays running for any
                            // step that follows, such as the next album of SingerSongs.
                            running_[ticket] = 0;
                            then(std::move(answer.made), answer.failure);
                        });
                },
                failed);
        },
        failed);
}

void SubsonicBrowsing::Later(Ticket ticket, std::function<void()> answer) {
    // Queued on context_, so an answer from the cache reaches `done` only after the call has
    // returned its ticket, just as a fetched answer would; a ticket cancelled in between gets
    // nothing.
    QMetaObject::invokeMethod(
        &context_,
        [this, ticket, answer = std::move(answer)] {
            if (Running(ticket)) answer();
        },
        Qt::QueuedConnection);
}

// ---- singers

LibraryBrowsing::Ticket SubsonicBrowsing::Singers(const Query& query, int offset, int limit,
                                                  std::function<void(Page<Singer>)> done) {
    const Ticket ticket = Begin();
    // The unary plus turns the captureless lambda into a function pointer, the form Slice takes.
    const auto row = +[](const Named& n) { return n.singer; };
    const auto answer = [this, ticket, offset, limit, row, done] {
        // The ticket is finished before done runs, whatever done does next.
        running_.erase(ticket);
        done(Slice<Singer>(singers_.rows, offset, limit, row));
    };
    // Only later pages reuse the kept list; offset 0 always fetches afresh, so a first page shows
    // the server's current singers.
    if (offset > 0 && singers_.key == query.filter) {
        Later(ticket, answer);
        return ticket;
    }
    // getArtists answers every singer at once, grouped by index; the filter is applied here, not
    // by the server.
    Ask<std::vector<Named>>(
        ticket, "getArtists", {},
        [filter = FoldedForSearch(query.filter)](const QJsonObject& response) {
            std::vector<Named> singers;
            for (const QJsonValue& index :
                 SubsonicItems(response.value("artists").toObject().value("index")))
                for (const QJsonValue& item : SubsonicItems(index.toObject().value("artist"))) {
                    const QJsonObject o = item.toObject();
                    Named named{SubsonicId(o.value("id")),
                                {o.value("name").toString().toStdString(), -1,
                                 o.value("albumCount").toInteger(-1)}};
                    if (Matches(filter, named.singer.name)) singers.push_back(std::move(named));
                }
            return singers;
        },
        [this, ticket, query, answer, done](std::vector<Named> singers,
                                            const std::string& failure) {
            if (!failure.empty()) {
                running_.erase(ticket);
                return done(Failed<Singer>(failure));
            }
            // Every singer listed is remembered by name for SingerId, also from a filtered list.
            for (const Named& n : singers) singerIds_[n.singer.name] = n.id;
            singers_ = {query.filter, std::move(singers)};
            answer();
        });
    return ticket;
}

void SubsonicBrowsing::SingerId(Ticket ticket, const std::string& singer, Then<std::string> then) {
    // A known id still answers through Later, so `then` never runs within this call.
    if (const auto at = singerIds_.find(singer); at != singerIds_.end())
        return Later(ticket, [then, id = at->second] { then(id, {}); });
    Ask<std::vector<Named>>(
        ticket, "getArtists", {},
        [singer](const QJsonObject& response) {
            std::vector<Named> found;
            for (const QJsonValue& index :
                 SubsonicItems(response.value("artists").toObject().value("index")))
                for (const QJsonValue& item : SubsonicItems(index.toObject().value("artist")))
                    if (item.toObject().value("name").toString().toStdString() == singer)
                        found.push_back({SubsonicId(item.toObject().value("id")), {singer}});
            return found;
        },
        [this, singer, then](std::vector<Named> found, const std::string& failure) {
            if (!failure.empty()) return then({}, failure);
            if (found.empty()) return then({}, "音乐服务器上没有歌手 " + singer);
            singerIds_[singer] = found.front().id;
            then(found.front().id, {});
        });
}

// ---- albums

void SubsonicBrowsing::KnowAlbums(const std::vector<Listed>& albums) {
    for (const Listed& listed : albums)
        albumIds_[AlbumKey(listed.album.singer, listed.album.name)] = listed.id;
}

LibraryBrowsing::Ticket SubsonicBrowsing::Albums(const Query& query, int offset, int limit,
                                                 std::function<void(Page<Album>)> done) {
    const Ticket ticket = Begin();
    // Taken now, so that the cover keys name the server these albums came from.
    const std::string server = client_.account().address;
    const auto finish = [this, ticket, done](Page<Album> page) {
        running_.erase(ticket);
        done(std::move(page));
    };
    const auto listed = [server](const QJsonValue& value) { return BrowsedAlbums(value, server); };
    // The whole catalogue's albums, a page at a time in the server's order.
    const auto paged = [this, offset, limit, finish](std::vector<Listed> found,
                                                     const std::string& failure) {
        if (!failure.empty()) return finish(Failed<Album>(failure));
        KnowAlbums(found);
        std::vector<Album> rows;
        for (Listed& l : found) rows.push_back(std::move(l.album));
        finish(Open(std::move(rows), offset, limit));
    };
    // A filter without a singer pages through the server's album search, and no singer and no
    // filter page the whole album list by name; the server pages both, so nothing is kept.
    if (!query.singer && !query.filter.empty()) {
        Ask<std::vector<Listed>>(
            ticket, "search3",
            {{"query", query.filter},
             {"artistCount", "0"},
             {"songCount", "0"},
             {"albumCount", Number(limit)},
             {"albumOffset", Number(offset)}},
            [listed](const QJsonObject& r) {
                return listed(r.value("searchResult3").toObject().value("album"));
            },
            paged);
        return ticket;
    }
    if (!query.singer) {
        Ask<std::vector<Listed>>(
            ticket, "getAlbumList2",
            {{"type", "alphabeticalByName"}, {"size", Number(limit)}, {"offset", Number(offset)}},
            [listed](const QJsonObject& r) {
                return listed(r.value("albumList2").toObject().value("album"));
            },
            paged);
        return ticket;
    }
    // A singer's albums, whole: newest last.
    const std::string key = *query.singer + '\n' + query.filter;
    const auto row = +[](const Listed& l) { return l.album; };
    if (offset > 0 && albums_.key == key) {
        Later(ticket, [finish, offset, limit, row, this] {
            finish(Slice<Album>(albums_.rows, offset, limit, row));
        });
        return ticket;
    }
    // getArtist needs the singer's id, which is first found from the name.
    SingerId(ticket, *query.singer, [=, this](const std::string& id, const std::string& failure) {
        if (!failure.empty()) return finish(Failed<Album>(failure));
        Ask<std::vector<Listed>>(
            ticket, "getArtist", {{"id", id}},
            [listed, filter = FoldedForSearch(query.filter)](const QJsonObject& r) {
                std::vector<Listed> albums = listed(r.value("artist").toObject().value("album"));
                std::erase_if(
                    albums, [&filter](const Listed& l) { return !Matches(filter, l.album.name); });
                // Albums sort by year, then name; an album without a year reads 0 and comes first.
                std::stable_sort(albums.begin(), albums.end(),
                                 [](const Listed& a, const Listed& b) {
                                     return std::tie(a.album.year, a.album.name) <
                                            std::tie(b.album.year, b.album.name);
                                 });
                return albums;
            },
            [=, this](std::vector<Listed> albums, const std::string& failed) {
                if (!failed.empty()) return finish(Failed<Album>(failed));
                KnowAlbums(albums);
                albums_ = {key, std::move(albums)};
                finish(Slice<Album>(albums_.rows, offset, limit, row));
            });
    });
    return ticket;
}

// ---- songs

LibraryBrowsing::Ticket SubsonicBrowsing::Songs(const Query& query, int offset, int limit,
                                                std::function<void(Page<Song>)> done) {
    const Ticket ticket = Begin();
    const auto finish = [this, ticket, done](Page<Song> page) {
        running_.erase(ticket);
        done(std::move(page));
    };
    if (!query.singer && !query.album && query.filter.empty()) {
        // The whole catalogue: an empty search lists every song, a page at a time.
        Ask<std::vector<Song>>(
            ticket, "search3",
            {{"query", ""},
             {"artistCount", "0"},
             {"albumCount", "0"},
             {"songCount", Number(std::min(limit, kPage))},
             {"songOffset", Number(offset)}},
            [](const QJsonObject& r) {
                return BrowsedSongs(r.value("searchResult3").toObject().value("song"));
            },
            [finish, offset, limit](std::vector<Song> songs, const std::string& failure) {
                if (!failure.empty()) return finish(Failed<Song>(failure));
                finish(Open(std::move(songs), offset, std::min(limit, kPage)));
            });
        return ticket;
    }
    // The key holds everything that changes the list's content or order, e.g. singer A, no album,
    // empty filter, sort column 2, descending gives "=A\n*\n\n2v".
    const std::string key = Key(query.singer) + '\n' + Key(query.album) + '\n' + query.filter +
                            '\n' + Number(static_cast<int>(query.sort)) +
                            (query.descending ? "v" : "^");
    if (offset > 0 && songs_.key == key) {
        Later(ticket, [this, finish, offset, limit] {
            finish(Slice<Song>(songs_.rows, offset, limit, &Same));
        });
        return ticket;
    }
    // The list whole, then filtered, sorted and kept for its later pages.
    const Then<std::vector<Song>> whole = [this, query, key, offset, limit, finish](
                                              std::vector<Song> songs, const std::string& failure) {
        if (!failure.empty()) return finish(Failed<Song>(failure));
        // The filter is applied to the songs of every path, whether they came from an album, a
        // singer's albums or the search.
        songs = Filtered(std::move(songs), query.filter);
        Sort(songs, query);
        songs_ = {key, std::move(songs)};
        finish(Slice<Song>(songs_.rows, offset, limit, &Same));
    };
    if (query.album) {
        // Album ids are known only from album lists shown earlier, keyed by singer and album name;
        // a query without a singer looks the album up under an empty singer.
        const auto id = albumIds_.find(AlbumKey(query.singer.value_or(""), *query.album));
        if (id == albumIds_.end()) {
            // The failure goes through Later and whole, so it arrives after the call returns, like
            // any other answer.
            Later(ticket,
                  [whole, album = *query.album] { whole({}, "音乐服务器上没有专辑 " + album); });
            return ticket;
        }
        Ask<std::vector<Song>>(
            ticket, "getAlbum", {{"id", id->second}},
            [](const QJsonObject& r) {
                return BrowsedSongs(r.value("album").toObject().value("song"));
            },
            whole);
        return ticket;
    }
    if (query.singer) {
        SingerId(ticket, *query.singer,
                 [this, ticket, whole](const std::string& id, const std::string& failure) {
                     if (!failure.empty()) return whole({}, failure);
                     Ask<std::vector<std::string>>(
                         ticket, "getArtist", {{"id", id}},
                         [](const QJsonObject& r) {
                             std::vector<std::string> ids;
                             for (const QJsonValue& item :
                                  SubsonicItems(r.value("artist").toObject().value("album")))
                                 ids.push_back(SubsonicId(item.toObject().value("id")));
                             // Only the first 30 albums in the server's order are fetched, one
                             // request each.
                             if (ids.size() > kSingerAlbums) ids.resize(kSingerAlbums);
                             return ids;
                         },
                         [this, ticket, whole](std::vector<std::string> albums,
                                               const std::string& failed) {
                             if (!failed.empty()) return whole({}, failed);
                             SingerSongs(ticket, std::move(albums), {}, whole);
                         });
                 });
        return ticket;
    }
    // A filter alone: the server's song search, asked page after page.
    FoundSongs(ticket, query.filter, {}, whole);
    return ticket;
}

void SubsonicBrowsing::FoundSongs(Ticket ticket, const std::string& filter, std::vector<Song> found,
                                  Then<std::vector<Song>> then) {
    // Each request starts after the songs gathered so far, e.g. the second asks from 500.
    const int at = static_cast<int>(found.size());
    Ask<std::vector<Song>>(
        ticket, "search3",
        {{"query", filter},
         {"artistCount", "0"},
         {"albumCount", "0"},
         {"songCount", Number(kPage)},
         {"songOffset", Number(at)}},
        [](const QJsonObject& r) {
            return BrowsedSongs(r.value("searchResult3").toObject().value("song"));
        },
        [this, ticket, filter, found = std::move(found), then](std::vector<Song> songs,
                                                               const std::string& failure) mutable {
            if (!failure.empty()) return then({}, failure);
            // A page shorter than kPage means the search ran out. E.g. 500 then 500 stop at 1000;
            // 500 then 120 stop at 620.
            const bool full = static_cast<int>(songs.size()) >= kPage;
            std::move(songs.begin(), songs.end(), std::back_inserter(found));
            if (full && found.size() < kFound)
                return FoundSongs(ticket, filter, std::move(found), then);
            // The search's own limit, whatever the server added.
            if (found.size() > kFound) found.resize(kFound);
            then(std::move(found), {});
        });
}

void SubsonicBrowsing::SingerSongs(Ticket ticket, std::vector<std::string> albums,
                                   std::vector<Song> songs, Then<std::vector<Song>> then) {
    // Albums are taken from the back, one request at a time; each answer asks for the next, and
    // the Sort in whole orders the songs afterwards.
    if (albums.empty()) return then(std::move(songs), {});
    const std::string album = albums.back();
    albums.pop_back();
    Ask<std::vector<Song>>(
        ticket, "getAlbum", {{"id", album}},
        [](const QJsonObject& r) {
            return BrowsedSongs(r.value("album").toObject().value("song"));
        },
        [this, ticket, albums, songs = std::move(songs), then](std::vector<Song> more,
                                                               const std::string& failure) mutable {
            // A failure on any album drops every song gathered so far.
            if (!failure.empty()) return then({}, failure);
            std::move(more.begin(), more.end(), std::back_inserter(songs));
            SingerSongs(ticket, std::move(albums), std::move(songs), then);
        });
}

// ---- covers

LibraryBrowsing::Ticket SubsonicBrowsing::Cover(const std::string& cover,
                                                std::function<void(std::string)> done) {
    const Ticket ticket = Begin();
    // Any failure gives `done` an empty string, never a message.
    const SubsonicClient::Failed failed = [this, ticket, done](const SubsonicFailure&) {
        if (!Running(ticket)) return;
        running_.erase(ticket);
        done({});
    };
    Ready(
        [this, ticket, cover, done, failed] {
            if (!Running(ticket)) return;
            client_.Address(
                CatalogueRequests::Browse, "getCoverArt", {{"id", cover}, {"size", kCoverSide}},
                [this, ticket, done](const std::string& used, const std::string&) {
                    running_[ticket] = fetches_.Fetch<std::string>(
                        used,
                        [](const std::string& body, const std::string& failure) {
                            // A picture, or the API's error in JSON or XML.
                            const bool picture = failure.empty() && !body.empty() &&
                                                 body.front() != '{' && body.front() != '<';
                            return picture ? body : std::string();
                        },
                        [this, ticket, done](std::string bytes) {
                            running_.erase(ticket);
                            done(std::move(bytes));
                        });
                },
                failed);
        },
        failed);
    return ticket;
}
