#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"

// Browsing a catalogue by singer and album, a page at a time: what a source offers when it can
// list its singers, albums and songs with their tags. Every answer comes on the user-interface
// thread, once, unless Cancel ran first.
class LibraryBrowsing {
  public:
    // The song columns a list can be sorted by.
    enum class Column { Track, Title, Singer, Album, Length, Year, Genre, Type };

    // What a list holds: absent singer or album stands for any.
    struct Query {
        std::optional<std::string> singer;
        std::optional<std::string> album;
        std::string filter;  // narrows by title, singer or album, folded as the search folds
        Column sort = Column::Singer;
        bool descending = false;
    };

    struct Singer {
        std::string name;
        int64_t songs = 0;    // -1: not known, where a source counts only albums
        int64_t albums = -1;  // -1: not known
    };
    struct Album {
        std::string name;
        std::string singer;
        int year = 0;
        int64_t songs = 0;
        std::string cover;     // what Cover takes; empty: none
        std::string coverKey;  // names the picture across runs, for the cache of covers
    };
    struct Song {
        SongRef ref;
        std::string album;
        std::string genre;
        std::string type;  // the file type or where the song comes from
        int track = 0;
        int year = 0;
        std::string cover;
    };
    template <class Row>
    struct Page {
        // The rows of the whole list. A source that cannot count them gives the rows up to the
        // page's end, and a page more while the pages come full: later pages then grow it.
        int64_t total = 0;
        std::vector<Row> rows;
        std::string failure;  // why the page did not come; empty when it did
    };
    using Ticket = uint64_t;

    virtual ~LibraryBrowsing() = default;
    // Pages of at most `limit` rows from `offset`. Singers and albums follow the query's filter
    // (and albums its singer); songs follow the whole query.
    virtual Ticket Singers(const Query& query, int offset, int limit,
                           std::function<void(Page<Singer>)> done) = 0;
    virtual Ticket Albums(const Query& query, int offset, int limit,
                          std::function<void(Page<Album>)> done) = 0;
    virtual Ticket Songs(const Query& query, int offset, int limit,
                         std::function<void(Page<Song>)> done) = 0;
    // The picture's bytes; empty when there is none. A source whose songs are the user's own
    // files may answer from the file (`song.path`).
    virtual Ticket Cover(const std::string& cover, std::function<void(std::string bytes)> done) = 0;
    // The answer of `ticket` never comes.
    virtual void Cancel(Ticket ticket) = 0;
    // The most rows a page may hold.
    virtual int maxPage() const { return 500; }
};
