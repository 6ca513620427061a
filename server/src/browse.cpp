/*
 * Pages through a shared catalogue's songs grouped by singer and album, in sortable song lists.
 * `groups()` builds the singer and album ranks once, and `Order` builds each sort order once on
 * top of them; both are guarded by `std::call_once`, and every non-default order breaks ties by
 * the singer order. `Finding` keeps the last four filter results under a mutex, and `CountFound`
 * turns a result into per-group counts. `PageOf` then walks ranks or orders to cut out one page
 * and its total.
 */
#include "browse.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace catalogue {

namespace {

// Indexed by the `SortKey` value, so the names must stay in the enum's order.
constexpr std::array<std::string_view, static_cast<size_t>(SortKey::kCount)> kSortNames = {
    "track", "title", "singer", "album", "length", "year", "genre", "type"};

// Lower case ASCII letters compare as a tag's extension is usually written.
int CompareType(std::string_view a, std::string_view b) {
    // Only ASCII A–Z are folded; other bytes, UTF-8 included, compare by value.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = lower(a[i]) - lower(b[i]);
        if (d != 0) return d;
    }
    // With equal leading bytes the shorter string sorts first: "mp" before "mp3".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Only a dot after the last slash counts: "a.b/c" has no extension, "x/song.MP3" gives "MP3", and
// a trailing dot gives an empty one.
std::string_view Extension(std::string_view file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return file.substr(dot + 1);
}

// A page of the rows `keep` makes among `count` candidates, in order. With `total` known the
// candidates after the page are not looked at.
template <class Row, class Keep>
Page<Row> PageOf(size_t count, size_t offset, size_t limit, Keep&& keep,
                 std::optional<size_t> total = std::nullopt) {
    // `page.total` counts the kept rows seen so far and so doubles as each kept row's position.
    // With offset 10 and limit 5, kept rows 10 to 14 are taken.
    Page<Row> page;
    for (size_t i = 0; i < count; ++i) {
        // The early stop is only allowed when the caller supplies the total, since the later rows
        // would otherwise go uncounted.
        if (total && page.rows.size() == limit) break;
        auto row = keep(i);
        if (!row) continue;
        if (page.total >= offset && page.rows.size() < limit) page.rows.push_back(*row);
        ++page.total;
    }
    if (total) page.total = *total;
    return page;
}

}  // namespace

// Linear search over the eight names; matching is exact and case-sensitive.
std::optional<SortKey> SortKeyNamed(std::string_view name) {
    for (size_t i = 0; i < kSortNames.size(); ++i)
        if (kSortNames[i] == name) return static_cast<SortKey>(i);
    return std::nullopt;
}

// Built from `Extension`, so a file without one gives an empty type.
std::string FileType(std::string_view file) {
    std::string type(Extension(file));
    for (char& c : type)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return type;
}

Browser::Browser(std::shared_ptr<const Catalogue> catalogue) : catalogue_(std::move(catalogue)) {}

// Ordering by singer also builds the groups, so one call does both.
void Browser::Prepare() const {
    Order(SortKey::Singer);
}

const Browser::Groups& Browser::groups() const {
    std::call_once(groupsOnce_, [this] {
        // Everything below writes `groups_` inside `call_once`. Other threads wait until it
        // finishes, so they only ever read the completed vectors.
        const Catalogue& c = *catalogue_;
        const auto songs = c.Songs();
        Groups& g = groups_;
        // Singers: one entry each, named by the first of their songs, then put in name order.
        std::unordered_map<std::string_view, uint32_t> singerIds;
        std::vector<uint32_t> firstOfSinger;
        std::vector<uint32_t> singerId(songs.size());
        for (uint32_t i = 0; i < songs.size(); ++i) {
            // Singers are told apart by exact name. An id is the order of first appearance, and
            // its first song names the singer.
            const auto [at, added] = singerIds.try_emplace(songs[i].singer, firstOfSinger.size());
            if (added) firstOfSinger.push_back(i);
            singerId[i] = at->second;
        }
        std::vector<uint32_t> byName(firstOfSinger.size());
        std::iota(byName.begin(), byName.end(), 0u);
        // Sorting by the folded name, then by the exact name, gives distinct spellings that fold
        // alike a fixed order.
        std::sort(byName.begin(), byName.end(), [&](uint32_t a, uint32_t b) {
            const uint32_t x = firstOfSinger[a], y = firstOfSinger[b];
            return std::tuple(c.FoldedSinger(x), std::string_view(songs[x].singer)) <
                   std::tuple(c.FoldedSinger(y), std::string_view(songs[y].singer));
        });
        std::vector<uint32_t> rankOfId(byName.size());
        // `rankOfId` inverts `byName`: if byName is {2,0,1}, id 2 has rank 0, id 0 rank 1, id 1
        // rank 2.
        for (uint32_t rank = 0; rank < byName.size(); ++rank) rankOfId[byName[rank]] = rank;
        g.singers.resize(byName.size());
        for (uint32_t rank = 0; rank < byName.size(); ++rank)
            g.singers[rank] = firstOfSinger[byName[rank]];
        g.singerOf.resize(songs.size());
        g.singerSongs.resize(byName.size());
        for (uint32_t i = 0; i < songs.size(); ++i) {
            g.singerOf[i] = rankOfId[singerId[i]];
            ++g.singerSongs[g.singerOf[i]];
        }

        // Albums: a singer's album of one name, with the latest year of its songs.
        std::unordered_map<std::string, uint32_t> albumIds;
        std::vector<uint32_t> firstOfAlbum;
        std::vector<int> yearOfId;
        std::vector<uint32_t> albumId(songs.size());
        std::string key;
        for (uint32_t i = 0; i < songs.size(); ++i) {
            // The key joins the singer's rank and the album name with a separator byte. Two
            // singers' albums of one name stay apart, and no rank's digits can run into the name.
            key = std::to_string(g.singerOf[i]);
            key.push_back('\x1f');
            key += songs[i].album;
            const auto [at, added] = albumIds.try_emplace(key, firstOfAlbum.size());
            if (added) {
                firstOfAlbum.push_back(i);
                yearOfId.push_back(0);
            }
            albumId[i] = at->second;
            // An album's year is the largest of its songs' years, starting from 0.
            yearOfId[at->second] = std::max(yearOfId[at->second], songs[i].year);
        }
        std::vector<uint32_t> albumOrder(firstOfAlbum.size());
        std::iota(albumOrder.begin(), albumOrder.end(), 0u);
        std::sort(albumOrder.begin(), albumOrder.end(), [&](uint32_t a, uint32_t b) {
            const uint32_t x = firstOfAlbum[a], y = firstOfAlbum[b];
            // Singer rank leads the key, so `albumSinger` comes out non-decreasing. `Albums`
            // relies on this for `equal_range`.
            return std::tuple(g.singerOf[x], yearOfId[a], c.FoldedAlbum(x),
                              std::string_view(songs[x].album)) <
                   std::tuple(g.singerOf[y], yearOfId[b], c.FoldedAlbum(y),
                              std::string_view(songs[y].album));
        });
        std::vector<uint32_t> albumRank(albumOrder.size());
        for (uint32_t rank = 0; rank < albumOrder.size(); ++rank) {
            const uint32_t id = albumOrder[rank];
            albumRank[id] = rank;
            g.albums.push_back(firstOfAlbum[id]);
            g.albumSinger.push_back(g.singerOf[firstOfAlbum[id]]);
            g.albumYear.push_back(yearOfId[id]);
            // The cover is the id of the album's first song in catalogue order.
            g.albumCover.push_back(songs[firstOfAlbum[id]].id);
        }
        g.albumOf.resize(songs.size());
        g.albumSongs.resize(albumOrder.size());
        for (uint32_t i = 0; i < songs.size(); ++i) {
            g.albumOf[i] = albumRank[albumId[i]];
            ++g.albumSongs[g.albumOf[i]];
        }
    });
    return groups_;
}

const std::vector<uint32_t>& Browser::Order(SortKey key) const {
    const auto slot = static_cast<size_t>(key);
    // Each key has its own flag and slot, so building one order never blocks on another key's
    // flag.
    std::call_once(orderOnce_[slot], [this, key, slot] {
        const Catalogue& c = *catalogue_;
        const auto songs = c.Songs();
        std::vector<uint32_t>& order = orders_[slot];
        order.resize(songs.size());
        std::iota(order.begin(), order.end(), 0u);
        if (key == SortKey::Singer) {
            // The default order is album rank (singer, year, name), then track and folded title.
            // The song index decides full ties, so the result is total and repeatable.
            const Groups& g = groups();
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return std::tuple(g.albumOf[a], songs[a].track, c.FoldedTitle(a), a) <
                       std::tuple(g.albumOf[b], songs[b].track, c.FoldedTitle(b), b);
            });
            return;
        }
        // Ties keep the singer order.
        const auto& natural = Order(SortKey::Singer);
        std::vector<uint32_t> place(songs.size());
        for (uint32_t at = 0; at < natural.size(); ++at) place[natural[at]] = at;
        const auto sortBy = [&](auto field) {
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                const auto x = field(a), y = field(b);
                // Equal fields fall back to the singer order's position. `std::sort` is not
                // stable, so this is what keeps ties ordered.
                return x < y || (!(y < x) && place[a] < place[b]);
            });
        };
        switch (key) {
            case SortKey::Track:
                return sortBy([&](uint32_t i) { return songs[i].track; });
            case SortKey::Title:
                return sortBy([&](uint32_t i) { return c.FoldedTitle(i); });
            case SortKey::Album:
                return sortBy([&](uint32_t i) { return c.FoldedAlbum(i); });
            case SortKey::Length:
                return sortBy([&](uint32_t i) { return songs[i].length; });
            case SortKey::Year:
                return sortBy([&](uint32_t i) { return songs[i].year; });
            case SortKey::Genre:
                // Genre compares the raw bytes, unlike titles and albums, which use the folded
                // forms.
                return sortBy([&](uint32_t i) { return std::string_view(songs[i].genre); });
            case SortKey::Type:
                std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                    const int d = CompareType(Extension(songs[a].file), Extension(songs[b].file));
                    return d < 0 || (d == 0 && place[a] < place[b]);
                });
                return;
            case SortKey::Singer:
            case SortKey::kCount:
                // The Singer order was finished above, and `kCount` is not a real key.
                return;
        }
    });
    return orders_[slot];
}

// Both `singer` and the stored names must match byte for byte. A name the index lacks gives
// `UINT32_MAX`, which matches no song and no album.
std::optional<uint32_t> Browser::SingerRank(const std::optional<std::string>& singer) const {
    if (!singer) return std::nullopt;
    const Groups& g = groups();
    const auto songs = catalogue_->Songs();
    const auto at = std::find_if(g.singers.begin(), g.singers.end(),
                                 [&](uint32_t i) { return songs[i].singer == *singer; });
    return at == g.singers.end() ? UINT32_MAX : static_cast<uint32_t>(at - g.singers.begin());
}

std::shared_ptr<const SongSet> Browser::Finding(std::string_view filter) const {
    // An empty filter means every song, shown by a null set that callers treat as no restriction.
    if (filter.empty()) return nullptr;
    {
        const std::lock_guard lock(foundLock_);
        for (size_t k = 0; k < recent_.size(); ++k) {
            // Slots with null `songs` have not been filled yet and never match.
            if (recent_[k].songs && recent_[k].filter == filter) {
                // Rotating moves the hit to the front and shifts the entries before it back one
                // place, keeping the list latest-first.
                std::rotate(recent_.begin(), recent_.begin() + k, recent_.begin() + k + 1);
                return recent_.front().songs;
            }
        }
    }
    // The search runs without the lock, so other requests are not held up by it. Two threads
    // missing on one filter may each run it, and both results get stored.
    auto songs = std::make_shared<const SongSet>(catalogue_->Holding(filter));
    const std::lock_guard lock(foundLock_);
    // Rotating right by one drops the oldest entry and frees the front slot for the new one.
    std::rotate(recent_.begin(), recent_.end() - 1, recent_.end());
    recent_.front() = {std::string(filter), songs};
    return songs;
}

// The songs of each group that `found` holds (every song without a filter): `groupOf` tells
// each song's group, `totals` each group's songs. A filter that finds most songs is counted by
// the songs it leaves out.
std::vector<uint32_t> CountFound(const SongSet* found, const std::vector<uint32_t>& groupOf,
                                 const std::vector<uint32_t>& totals) {
    if (found == nullptr) return totals;
    // With more than half the songs found, walking the missing ones is shorter. Out of 1000 songs
    // with 900 found, only 100 are subtracted from the totals.
    if (found->count() * 2 > groupOf.size()) {
        std::vector<uint32_t> counts = totals;
        found->ForEachMissing([&](uint32_t i) { --counts[groupOf[i]]; });
        return counts;
    }
    std::vector<uint32_t> counts(totals.size());
    found->ForEach([&](uint32_t i) { ++counts[groupOf[i]]; });
    return counts;
}

Page<SingerEntry> Browser::Singers(std::string_view filter, size_t offset, size_t limit) const {
    const Groups& g = groups();
    const auto counts = CountFound(Finding(filter).get(), g.singerOf, g.singerSongs);
    const auto songs = catalogue_->Songs();
    return PageOf<SingerEntry>(g.singers.size(), offset, limit,
                               [&](size_t rank) -> std::optional<SingerEntry> {
                                   // Singers with no found songs are skipped and leave the page's
                                   // total unchanged.
                                   if (counts[rank] == 0) return std::nullopt;
                                   return SingerEntry{songs[g.singers[rank]].singer, counts[rank]};
                               });
}

Page<AlbumEntry> Browser::Albums(const std::optional<std::string>& singer, std::string_view filter,
                                 size_t offset, size_t limit) const {
    const Groups& g = groups();
    // The count pass below covers every album; the singer only narrows which ranks are paged.
    const auto singerRank = SingerRank(singer);
    // Only the singer's albums are looked at below: other songs count for other albums.
    const auto counts = CountFound(Finding(filter).get(), g.albumOf, g.albumSongs);
    const auto songs = catalogue_->Songs();
    // A singer's albums lie together: only those are looked at.
    size_t from = 0, to = g.albums.size();
    // A `UINT32_MAX` rank gives an empty range, so an unknown singer yields an empty page.
    if (singerRank) {
        const auto range =
            std::equal_range(g.albumSinger.begin(), g.albumSinger.end(), *singerRank);
        from = range.first - g.albumSinger.begin();
        to = range.second - g.albumSinger.begin();
    }
    return PageOf<AlbumEntry>(to - from, offset, limit, [&](size_t k) -> std::optional<AlbumEntry> {
        const size_t rank = from + k;
        if (counts[rank] == 0) return std::nullopt;
        const Song& first = songs[g.albums[rank]];
        return AlbumEntry{first.album, first.singer, g.albumYear[rank], counts[rank],
                          g.albumCover[rank]};
    });
}

Page<const Song*> Browser::Songs(const SongQuery& query) const {
    const Groups& g = groups();
    const auto songs = catalogue_->Songs();
    const auto& order = Order(query.sort);
    const auto singerRank = SingerRank(query.singer);
    const auto found = Finding(query.filter);
    const size_t n = order.size();
    // Without a singer or an album the filter alone tells the total: the page ends the walk.
    std::optional<size_t> total;
    // With only a filter, every found song is kept, so the total is known before the walk and the
    // walk can stop once the page is full.
    if (!singerRank && !query.album) total = found ? found->count() : n;
    return PageOf<const Song*>(
        n, query.offset, query.limit,
        [&](size_t k) -> std::optional<const Song*> {
            // Descending order reads the ascending order from its end, so ties come out reversed
            // too.
            const uint32_t i = order[query.descending ? n - 1 - k : k];
            if (found && !found->Has(i)) return std::nullopt;
            if (singerRank && g.singerOf[i] != *singerRank) return std::nullopt;
            // The album is matched by exact name. Without a singer, like-named albums of every
            // singer are included.
            if (query.album && songs[i].album != *query.album) return std::nullopt;
            return &songs[i];
        },
        total);
}

}  // namespace catalogue
