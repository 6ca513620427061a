#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"

namespace catalogue {

// The columns a song list is sorted by; ties go by singer, album, track and title.
enum class SortKey { Track, Title, Singer, Album, Length, Year, Genre, Type, kCount };
// "track", "title", … as the browse addresses name them; nothing for any other name.
std::optional<SortKey> SortKeyNamed(std::string_view name);

// What a song list holds: the songs of a singer, of an album (a singer's), of a filter, or
// several of these at once; `singer` or `album` absent stands for any.
struct SongQuery {
    std::optional<std::string> singer;
    std::optional<std::string> album;
    std::string filter;
    SortKey sort = SortKey::Singer;
    bool descending = false;
    size_t offset = 0;
    size_t limit = 100;
};

struct SingerEntry {
    std::string_view name;
    size_t songs = 0;
};

struct AlbumEntry {
    std::string_view name;
    std::string_view singer;
    int year = 0;  // the latest of its songs'
    size_t songs = 0;
    uint32_t cover = 0;  // the id of a song whose file may hold the album's picture
};

template <class Row>
struct Page {
    size_t total = 0;
    std::vector<Row> rows;
};

// Browsing one index by singer, album and filter, a page at a time. The groups and each sort
// order are worked out once, at the first request that needs them; every request is safe to run
// from several threads at once.
class Browser {
  public:
    explicit Browser(std::shared_ptr<const Catalogue> catalogue);

    // Singers in name order with their songs (those the filter finds).
    Page<SingerEntry> Singers(std::string_view filter, size_t offset, size_t limit) const;
    // Albums by singer, then year, then name; those of `singer` when given.
    Page<AlbumEntry> Albums(const std::optional<std::string>& singer, std::string_view filter,
                            size_t offset, size_t limit) const;
    Page<const Song*> Songs(const SongQuery& query) const;

    const Catalogue& catalogue() const { return *catalogue_; }

    // Works out the groups and the default order now, so that the first request is quick.
    void Prepare() const;

  private:
    struct Groups {
        std::vector<uint32_t> singers;      // a song index of each singer, in name order
        std::vector<uint32_t> singerOf;     // the singer's rank of each song
        std::vector<uint32_t> singerSongs;  // the songs of each singer
        std::vector<uint32_t> albums;       // a song index of each album, in album order
        std::vector<uint32_t> albumOf;      // the album's rank of each song
        std::vector<uint32_t> albumSongs;   // the songs of each album
        std::vector<uint32_t> albumSinger;  // the singer's rank of each album
        std::vector<int> albumYear;
        std::vector<uint32_t> albumCover;
    };
    const Groups& groups() const;
    // The songs `filter` finds, nothing for an empty one. The last few findings are kept: a
    // keystroke asks for singers, albums and songs of one filter, and pages repeat it.
    std::shared_ptr<const SongSet> Finding(std::string_view filter) const;
    const std::vector<uint32_t>& Order(SortKey key) const;
    // The rank of `singer` among the singers (UINT32_MAX for one the index lacks); nothing for
    // any singer.
    std::optional<uint32_t> SingerRank(const std::optional<std::string>& singer) const;

    std::shared_ptr<const Catalogue> catalogue_;
    mutable std::once_flag groupsOnce_;
    mutable Groups groups_;
    mutable std::array<std::once_flag, static_cast<size_t>(SortKey::kCount)> orderOnce_;
    mutable std::array<std::vector<uint32_t>, static_cast<size_t>(SortKey::kCount)> orders_;
    struct Found {
        std::string filter;
        std::shared_ptr<const SongSet> songs;
    };
    mutable std::mutex foundLock_;
    mutable std::array<Found, 4> recent_;  // the latest first
};

// The extension of a song's file, lower case, without its dot ("mp3").
std::string FileType(std::string_view file);

}  // namespace catalogue
