#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "charts.h"
#include "song_set.h"
#include "trigram_index.h"

namespace catalogue {

// What the scan saw of a file: a changed file differs in size or time, a moved one keeps its
// device and inode, and `links` tells how many names it has in all.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    uint64_t links = 0;
};

// What the index needs to know of one song; the file may be absent (index built from tags only).
struct SongRecord {
    std::string title;
    std::string singer;
    std::string genre;
    int year = 0;
    std::filesystem::path file;
    std::filesystem::path lyrics;  // empty: the song has no lyrics
    uint32_t id = 0;               // 0: one above the highest id of the records
    FileStamp stamp;
    std::string album;
    int track = 0;   // 0: unknown
    int length = 0;  // seconds; 0: unknown
};

struct Song {
    uint32_t id = 0;        // stable: kept by the file across restarts and rescans
    uint32_t lyricsId = 0;  // 0 without lyrics
    std::string title;      // as listed: safe inside "<name>title$$singer</name>"
    std::string singer;
    std::string genre;
    std::string album;
    int year = 0;
    int track = 0;
    int length = 0;  // seconds
    std::string file;
    std::string lyrics;
    FileStamp stamp;
    // Fewer names of the file lie inside the library than it has: one leads outside.
    bool linkedOutside = false;

    // The real file name, last component of `file`.
    std::string_view FileName() const;
    // Opaque stand-in for the file name in the encoded address.
    std::string Token() const;
};

// An immutable index of the library; every query is safe to run from several threads at once.
class Catalogue {
  public:
    explicit Catalogue(std::vector<SongRecord> records, ChartTable charts = BuiltinCharts());

    size_t size() const { return songs_.size(); }
    const Song* Find(uint32_t id) const;
    // Every song in path order, as records that rebuild the same index.
    std::vector<SongRecord> Records() const;
    // One above the highest id.
    uint32_t NextId() const { return nextId_; }

    // Songs whose title, singer or album contains the keyword, folded (FoldForSearch); "title -
    // singer" also finds that song. Best matches first: exact title, title prefix, title,
    // singer, album.
    std::vector<const Song*> Search(std::string_view keyword, size_t limit = 200) const;

    // The songs of a chart; never empty while the library has songs. `themed` tells whether
    // they are the chart's own matches rather than the stand-in sample.
    std::vector<const Song*> Chart(uint32_t listId, bool* themed = nullptr) const;

    // The song named by "title$$singer", or by "title$$" when the singer is unknown.
    const Song* Locate(std::string_view query) const;

    // The ids with a chart of their own; any other id answers a sample of the library.
    std::vector<uint32_t> ChartIds() const;

    // Singers with the most songs first.
    const std::vector<std::string>& TopSingers() const { return topSingers_; }

    // Every song, by its index (path order).
    std::span<const Song> Songs() const { return songs_; }
    // The songs whose folded title, singer or album holds `filter` folded; every song for an
    // empty filter.
    SongSet Holding(std::string_view filter) const;
    // Folded once when the index was built, for searching and sorting.
    std::string_view FoldedTitle(size_t index) const;
    std::string_view FoldedSinger(size_t index) const;
    std::string_view FoldedAlbum(size_t index) const;

  private:
    // Songs by a hash of a key: 16 bytes a song where a map of strings took hundreds.
    class KeyIndex {
      public:
        void Add(uint64_t hash, uint32_t index) { entries_.emplace_back(hash, index); }
        void Seal() { std::sort(entries_.begin(), entries_.end()); }
        // The first song (lowest index) with this hash whose key `same(index)` confirms.
        template <class Same>
        const uint32_t* Find(uint64_t hash, Same&& same) const {
            auto at = std::lower_bound(entries_.begin(), entries_.end(), std::pair(hash, 0u));
            for (; at != entries_.end() && at->first == hash; ++at) {
                if (same(at->second)) return &at->second;
            }
            return nullptr;
        }

      private:
        std::vector<std::pair<uint64_t, uint32_t>> entries_;
    };

    struct ChartSongs {
        std::vector<uint32_t> indexes;
        bool themed = false;
    };

    // `genres`: the folded genre of every song; needed only by rules on genres.
    ChartSongs ComputeChart(uint32_t listId, const ChartRule& rule,
                            std::span<const std::string> genres) const;
    bool Matches(const ChartLine& line, size_t index, std::span<const std::string> genres) const;
    // The record holding text_[offset], searched onwards from record `from` (hits come in order).
    size_t RecordAt(size_t offset, size_t from) const;
    enum Field { kTitle, kSinger, kAlbum };
    // Calls visit(index) for each song whose folded title holds `needle`, in index order, as
    // long as visit returns true.
    template <class Visit>
    void ForEachTitleHolding(std::string_view needle, Visit&& visit) const;
    // Calls visit(index, field) for each song whose folded singer or album holds `needle`, in
    // index order, as long as visit returns true; `field` is the singer when both do.
    template <class Visit>
    void ForEachNameHolding(std::string_view needle, Visit&& visit) const;
    // Calls pos = hit(offset, index) at each place the folded text holds `needle` from `pos`
    // on (from the start first), index being the song there; npos ends the scan.
    template <class Hit>
    void ScanText(std::string_view needle, Hit&& hit) const;
    // The list of titles starting with the first two bytes of `text` (a missing byte as 0).
    static constexpr size_t kTitleStarts = 1 << 16;
    static size_t TitleStart(std::string_view text) {
        return (text.empty() ? 0 : static_cast<unsigned char>(text[0]) << 8) |
               (text.size() < 2 ? 0 : static_cast<unsigned char>(text[1]));
    }
    void IndexTitleStarts();
    // The first `limit` songs by index whose folded title is `prefix` (not empty) into
    // `equal`, and of those whose title starts with it and goes on into `longer`, passing over
    // the songs `skip` names.
    template <class Skip>
    void TitlesStarting(std::string_view prefix, size_t limit, Skip&& skip,
                        std::vector<uint32_t>& equal, std::vector<uint32_t>& longer) const;

    std::vector<Song> songs_;
    // (id, index) sorted by id: ids may be far apart, so no table indexed by id.
    std::vector<std::pair<uint32_t, uint32_t>> byId_;
    uint32_t nextId_ = 1;
    std::vector<uint8_t> scripts_;      // the scripts of title and singer, as ScriptBit flags
    std::vector<uint32_t> starts_;      // record starts in text_, plus the end
    std::vector<uint32_t> titleEnds_;   // the separator between title and singer
    std::vector<uint32_t> singerEnds_;  // the separator between singer and album
    // Folded "title\x1Fsinger\x1Falbum\x1E" of every song, searched as one block.
    std::string text_;
    // The three-byte sequences of every folded title, and of every singer and album.
    TrigramIndex titleTrigrams_;
    TrigramIndex nameTrigrams_;
    // Songs by the first two bytes of their folded title, in index order within each:
    // titleStarts_[titleStartFirsts_[k]] up to titleStarts_[titleStartFirsts_[k + 1]].
    std::vector<uint32_t> titleStarts_;
    std::vector<uint32_t> titleStartFirsts_;
    // The size of each title of titleStarts_, kLongTitle for that size or more.
    std::vector<uint8_t> titleStartSizes_;
    static constexpr size_t kLongTitle = 255;
    KeyIndex exact_;       // title and singer
    KeyIndex foldedKeys_;  // folded title and singer
    KeyIndex titleOnly_;   // title
    std::vector<std::string> topSingers_;
    ChartTable charts_;
    // Every chart of the table, worked out once: the index never changes.
    std::unordered_map<uint32_t, ChartSongs> chartCache_;
};

// Makes a tag value safe to list: no control bytes, no markers of the list format.
std::string CleanField(std::string_view text);

}  // namespace catalogue
