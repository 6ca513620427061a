#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/catalogue_requests.h"
#include "state/listening.h"

class LibraryBrowsing;

// A song as a list row shows it, with what its source knows of it.
struct SongRef {
    std::string id;  // the source's own, opaque; empty where the source has none
    std::string title;
    std::string singer;  // as the list shows it
    std::string suffix;  // "mp3"; empty when unknown
    int64_t size = -1;   // bytes
    double length = -1;  // seconds
    std::string path;    // a local file's; empty for the catalogue's songs
    // Where it stands on its album, for album gain while an album plays in order: a key the
    // source makes unique to one album (empty when unknown), the disc and track (0 when unknown).
    // (Each with a default of its own, so that a song listed field by field may leave them out.)
    std::string albumKey{};
    int disc = 0, track = 0;
    ReportedGain gain{};  // what the source reports; a file carries its own tags
};

// Whether a row holds a song to play, download or find lyrics for: a title of one byte or none
// is a row the lists use for something else.
inline bool IsSong(const SongRef& song) {
    return song.title.size() > 1;
}

// "singer - title" as the window shows what plays; the title alone without a singer (a file
// without tags).
inline std::string ShownTitle(const SongRef& song) {
    return song.singer.empty() ? song.title : song.singer + " - " + song.title;
}

inline bool SameSong(const SongRef& a, const SongRef& b) {
    return a.id == b.id && a.title == b.title && a.singer == b.singer && a.path == b.path;
}

// Where a song is: the address given to the player or the transfer engine, and the same address
// as it may be shown (without credentials).
struct SongLocation {
    std::string address;  // empty: not found
    std::string shown;
    std::string fileBase;  // the offered file name without its extension
    std::string suffix;    // the offered extension; empty: taken from the address
};

struct LyricsAnswer {
    enum Kind { Nothing, OpenAddress, ShowText, NotFound, Failed };
    Kind kind = Nothing;
    std::string text;  // the address to open, the lyrics (timed or not), or the server's message
};

// Where the songs come from: the catalogue service's text protocol, or a Subsonic server. The
// list operations fill the result list (already emptied) when their answers come; a newer
// request of the same purpose replaces one on its way.
class CatalogueSource {
  public:
    using Purpose = CatalogueRequests::Purpose;
    virtual ~CatalogueSource() = default;

    virtual void Search(const std::string& keyword) = 0;
    virtual void LoadChart(const std::string& listId) = 0;
    // The two start-up lists, shown together; `then` runs after, or when a newer list replaces
    // them.
    virtual void LoadStartupLists(std::function<void()> then) = 0;
    // Fills the hot-keywords box (already emptied).
    virtual void LoadHotKeywords() = 0;
    // The song of a row of the result list.
    virtual SongRef SongOfRow(int row) const = 0;
    // Once the source has answered: where the song is.
    virtual void Locate(Purpose purpose, const SongRef& song,
                        std::function<void(const SongLocation&)> then) = 0;
    virtual void FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) = 0;
    // Drops the request of `purpose` on its way, if any: its answer is never applied.
    virtual void Drop(Purpose purpose) = 0;
    // `address` as it may be shown: credentials the source put in it are left out.
    virtual std::string ShownAddress(const std::string& address) const { return address; }
    // The player has been given the song's address.
    virtual void SongStarted(const SongRef&) {}
    // The user's own files are still being added to the list: they are the list.
    virtual bool AddingFiles() const { return false; }
    // Browsing by singer and album, where the source can; null where it cannot.
    virtual LibraryBrowsing* Browsing() { return nullptr; }
};
