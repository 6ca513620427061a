/*
 * Builds an immutable index of the library from song records and answers look-ups on it. The
 * constructor cleans each record's tags and packs the folded title, singer and album of every song
 * into one text block with per-song offsets. It also fills hash key indexes, trigram indexes,
 * lists of titles by their first two bytes, the top singers and every chart of the table. Search
 * ranks hits by drawing on these structures, Holding returns the songs matching a filter, Locate
 * finds one song by "title$$singer", and Chart serves cached or sampled charts. Every per-song
 * array is indexed in songs_ order.
 */
#include "catalogue.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <numeric>

#include "search_fold.h"
#include "text.h"

namespace catalogue {
namespace {

constexpr char kFieldSep = '\x1F';
constexpr char kRecordSep = '\x1E';
constexpr uint32_t kFallbackSize = 30;
constexpr size_t kTopSingers = 50;

enum ScriptBit : uint8_t { kBitHan = 1, kBitKana = 2, kBitHangul = 4, kBitLatin = 8 };

// Latin is flagged only when neither field holds Han, Kana or Hangul, so a Latin title with a
// Hangul singer gets kBitHangul alone.
uint8_t ScriptsOf(std::string_view title, std::string_view singer) {
    uint8_t bits = 0;
    for (const auto text : {title, singer}) {
        if (HasHan(text)) bits |= kBitHan;
        if (HasKana(text)) bits |= kBitKana;
        if (HasHangul(text)) bits |= kBitHangul;
    }
    if (bits == 0 && (HasLatinLetter(title) || HasLatinLetter(singer))) bits |= kBitLatin;
    return bits;
}

uint8_t BitOf(Script s) {
    switch (s) {
        case Script::kHan:
            return kBitHan;
        case Script::kKana:
            return kBitKana;
        case Script::kHangul:
            return kBitHangul;
        case Script::kLatin:
            return kBitLatin;
    }
    return 0;
}

bool ContainsAny(std::string_view text, const std::vector<std::string>& terms) {
    for (const auto& t : terms) {
        if (text.find(t) != std::string_view::npos) return true;
    }
    return false;
}

// Gives the lowercased extension with its dot, so ".MP3" becomes ".mp3". Only extensions of 1 to 5
// characters after the dot are kept, and any byte other than a letter, digit or dot gives an empty
// string.
std::string LowerExtension(const std::string& file) {
    std::string ext = std::filesystem::path(file).extension().string();
    if (ext.size() < 2 || ext.size() > 6) return {};
    for (auto& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.')) return {};
    }
    return ext;
}

std::string MakeToken(uint32_t id, const std::string& file) {
    static const char* hex = "0123456789abcdef";
    // The token is a '~', then 12 hex digits taken low nibble first from a hash of the path mixed
    // with the id, then the extension, so a song always yields the same token.
    uint64_t h = Mix64(HashBytes(file) ^ id);
    // '~' never occurs in the scheme, host, port or "/m/<id>/" before the token, so the
    // client's first-occurrence replacement always hits the last segment.
    std::string token = "~";
    for (int i = 0; i < 12; ++i, h >>= 4) token.push_back(hex[h & 15]);
    return token + LowerExtension(file);
}

uint64_t KeyHash(std::string_view title, std::string_view singer) {
    // The title's hash is mixed before the XOR, so swapping title and singer gives a different
    // key.
    return Mix64(HashBytes(title)) ^ HashBytes(singer);
}

// The songs that may hold `needle` (three bytes or more): those of its rarest sequence.
std::span<const uint32_t> Candidates(const TrigramIndex& trigrams, std::string_view needle) {
    std::span<const uint32_t> fewest;
    for (size_t i = 0; i + 3 <= needle.size(); ++i) {
        const auto songs = trigrams.SongsHolding(TrigramIndex::Trigram(needle.data() + i));
        // A sequence that no song holds means no song can hold the needle. Otherwise the shortest
        // list is returned, and callers still check each candidate's text, because holding every
        // sequence does not prove holding them in order.
        if (songs.empty()) return {};
        if (i == 0 || songs.size() < fewest.size()) fewest = songs;
    }
    return fewest;
}

}  // namespace

std::string CleanField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = Utf8Length(text, i);
        // A byte that starts no valid UTF-8 sequence becomes '?', and the scan moves on by one
        // byte.
        if (len == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        // Control bytes and DEL become spaces, which the final Trim removes at either end.
        if (c < 0x20 || c == 0x7F) {
            out.push_back(' ');
        } else if (c == '<') {
            // Angle brackets become their fullwidth forms, so a field cannot open or close a tag
            // of the list format.
            out.append("＜");
        } else if (c == '>') {
            out.append("＞");
        } else if (c == '$') {
            // "$$" separates fields in list entries and song queries.
            out.append("＄");
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return std::string(Trim(out));
}

// Gives everything after the last '/', or the whole path when there is none.
std::string_view Song::FileName() const {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string_view(file)
                                      : std::string_view(file).substr(slash + 1);
}

std::string Song::Token() const {
    return MakeToken(id, file);
}

Catalogue::Catalogue(std::vector<SongRecord> records, ChartTable charts)
    : charts_(std::move(charts)) {
    songs_.reserve(records.size());
    scripts_.reserve(records.size());
    std::vector<std::string> genres;
    genres.reserve(records.size());
    starts_.reserve(records.size() + 1);
    titleEnds_.reserve(records.size());
    singerEnds_.reserve(records.size());
    byId_.reserve(records.size());
    uint32_t nextId = 1;
    // Names of each file with several inside the library; a file with more names than these
    // has one outside.
    std::unordered_map<uint64_t, uint64_t> names;
    for (const auto& r : records) {
        // This first pass finds the highest id, so records with id 0 get fresh ids above every
        // given one. For example, ids 4, 0, 9 become 4, 10, 9, and nextId_ ends at 11.
        nextId = std::max(nextId, r.id + 1);
        // Counts how many names of each (device, inode) lie in the library. A file with links 3
        // but only 2 names here is marked linkedOutside below.
        if (r.stamp.links > 1) ++names[Mix64(r.stamp.device) ^ r.stamp.inode];
    }
    std::map<std::string, uint32_t> singerCounts;
    for (auto& r : records) {
        Song s;
        s.id = r.id != 0 ? r.id : nextId++;
        s.title = CleanField(r.title);
        // An empty title falls back to the file name without its extension, then to a fixed
        // placeholder, so no song's title is empty.
        if (s.title.empty()) s.title = CleanField(r.file.stem().string());
        if (s.title.empty()) s.title = "无题";
        s.singer = CleanField(r.singer);
        s.genre = CleanField(r.genre);
        s.album = CleanField(r.album);
        // Years outside 1 to 9999 become 0, meaning unknown; negative tracks and lengths become 0.
        s.year = r.year > 0 && r.year < 10000 ? r.year : 0;
        s.track = std::max(r.track, 0);
        s.length = std::max(r.length, 0);
        s.file = r.file.string();
        s.lyrics = r.lyrics.string();
        s.lyricsId = s.lyrics.empty() ? 0 : s.id;
        s.stamp = r.stamp;
        s.linkedOutside =
            r.stamp.links > 1 && names[Mix64(r.stamp.device) ^ r.stamp.inode] < r.stamp.links;
        byId_.emplace_back(s.id, static_cast<uint32_t>(songs_.size()));

        // Folded once here, so that a search folds only its keyword.
        const std::string foldedTitle = FoldForSearch(s.title);
        const std::string foldedSinger = FoldForSearch(s.singer);
        // Each record lays out as title, separator, singer, separator, album, record separator.
        // For example, title "ab", singer "c" and an empty album at offset 0 give start 0,
        // titleEnd 2, singerEnd 4, and a next start of 6.
        starts_.push_back(static_cast<uint32_t>(text_.size()));
        text_ += foldedTitle;
        titleEnds_.push_back(static_cast<uint32_t>(text_.size()));
        text_.push_back(kFieldSep);
        text_ += foldedSinger;
        singerEnds_.push_back(static_cast<uint32_t>(text_.size()));
        text_.push_back(kFieldSep);
        text_ += FoldForSearch(s.album);
        text_.push_back(kRecordSep);
        genres.push_back(FoldForSearch(s.genre));
        scripts_.push_back(ScriptsOf(s.title, s.singer));

        const auto index = static_cast<uint32_t>(songs_.size());
        exact_.Add(KeyHash(s.title, s.singer), index);
        foldedKeys_.Add(KeyHash(foldedTitle, foldedSinger), index);
        titleOnly_.Add(HashBytes(s.title), index);
        if (!s.singer.empty()) ++singerCounts[s.singer];
        songs_.push_back(std::move(s));
    }
    // This closing start lets starts_[index + 1] mark the end of the last record too; FoldedAlbum
    // and the scans rely on it.
    starts_.push_back(static_cast<uint32_t>(text_.size()));
    nextId_ = nextId;
    // Usually sorted already: the first scan numbers the songs in path order.
    if (!std::is_sorted(byId_.begin(), byId_.end())) std::sort(byId_.begin(), byId_.end());
    size_t titleBytes = 0;
    for (uint32_t index = 0; index < songs_.size(); ++index)
        titleBytes += FoldedTitle(index).size();
    titleTrigrams_.Reserve(titleBytes);
    // The singer and album text is bounded by the bytes of text_ left after the titles, separators
    // included.
    nameTrigrams_.Reserve(text_.size() - titleBytes);
    for (uint32_t index = 0; index < songs_.size(); ++index) {
        titleTrigrams_.Add(FoldedTitle(index), index);
        nameTrigrams_.Add(FoldedSinger(index), index);
        nameTrigrams_.Add(FoldedAlbum(index), index);
    }
    titleTrigrams_.Seal();
    nameTrigrams_.Seal();
    IndexTitleStarts();

    std::vector<std::pair<uint32_t, std::string>> singers;
    for (auto& [name, count] : singerCounts) singers.emplace_back(count, name);
    // The stable sort keeps singers with equal counts in the map's name order.
    std::stable_sort(singers.begin(), singers.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < singers.size() && i < kTopSingers; ++i) {
        topSingers_.push_back(singers[i].second);
    }
    // KeyIndex::Find uses lower_bound, so all three key indexes are sorted here before Locate can
    // run.
    exact_.Seal();
    foldedKeys_.Seal();
    titleOnly_.Seal();
    // Charts come last, because ComputeChart reads songs_, the folded text and scripts_; genres
    // are needed only here and are then dropped.
    for (const auto& [id, rule] : charts_) chartCache_.emplace(id, ComputeChart(id, rule, genres));
}

const Song* Catalogue::Find(uint32_t id) const {
    const auto at = std::lower_bound(byId_.begin(), byId_.end(), std::pair(id, 0u));
    if (at == byId_.end() || at->first != id) return nullptr;
    return &songs_[at->second];
}

std::vector<SongRecord> Catalogue::Records() const {
    std::vector<SongRecord> records;
    records.reserve(songs_.size());
    for (const Song& s : songs_) {
        records.push_back({s.title, s.singer, s.genre, s.year, s.file, s.lyrics, s.id, s.stamp,
                           s.album, s.track, s.length});
    }
    return records;
}

std::string_view Catalogue::FoldedTitle(size_t index) const {
    return std::string_view(text_).substr(starts_[index], titleEnds_[index] - starts_[index]);
}

std::string_view Catalogue::FoldedSinger(size_t index) const {
    const uint32_t from = titleEnds_[index] + 1;
    return std::string_view(text_).substr(from, singerEnds_[index] - from);
}

std::string_view Catalogue::FoldedAlbum(size_t index) const {
    const uint32_t from = singerEnds_[index] + 1;
    // The album ends one byte before the next record's start, leaving out the record separator.
    return std::string_view(text_).substr(from, starts_[index + 1] - 1 - from);
}

size_t Catalogue::RecordAt(size_t offset, size_t from) const {
    // Gallop from the last hit: close hits cost a step or two, far ones a logarithm.
    size_t low = from, step = 1;
    while (low + step < songs_.size() && starts_[low + step] <= offset) {
        low += step;
        step *= 2;
    }
    const auto end = starts_.begin() + static_cast<ptrdiff_t>(std::min(low + step, songs_.size()));
    return static_cast<size_t>(
               std::upper_bound(starts_.begin() + static_cast<ptrdiff_t>(low), end, offset) -
               starts_.begin()) -
           1;
}

void Catalogue::IndexTitleStarts() {
    // Counted, then placed in index order: each list comes out sorted.
    titleStartFirsts_.assign(kTitleStarts + 1, 0);
    // Counts are stored one key later, so after partial_sum titleStartFirsts_[k] equals the number
    // of titles with a smaller key, which is key k's first slot.
    for (size_t index = 0; index < songs_.size(); ++index)
        ++titleStartFirsts_[TitleStart(FoldedTitle(index)) + 1];
    std::partial_sum(titleStartFirsts_.begin(), titleStartFirsts_.end(), titleStartFirsts_.begin());
    std::vector<uint32_t> next(titleStartFirsts_.begin(), titleStartFirsts_.end() - 1);
    titleStarts_.resize(songs_.size());
    titleStartSizes_.resize(songs_.size());
    for (uint32_t index = 0; index < songs_.size(); ++index) {
        const auto title = FoldedTitle(index);
        const uint32_t at = next[TitleStart(title)]++;
        titleStarts_[at] = index;
        // Sizes are capped to fit a byte; a title at kLongTitle must have its text measured.
        titleStartSizes_[at] = static_cast<uint8_t>(std::min<size_t>(title.size(), kLongTitle));
    }
}

template <class Skip>
void Catalogue::TitlesStarting(std::string_view prefix, size_t limit, Skip&& skip,
                               std::vector<uint32_t>& equal, std::vector<uint32_t>& longer) const {
    const auto list = [&](size_t key) {
        return std::span(titleStarts_)
            .subspan(titleStartFirsts_[key], titleStartFirsts_[key + 1] - titleStartFirsts_[key]);
    };
    const size_t key = TitleStart(prefix);
    // The key of a one-byte prefix is that byte shifted up with 0 below it. Its list holds the
    // one-byte titles, and keys key+1 to key+255 hold the titles that start with that byte and go
    // on.
    if (prefix.size() == 1) {
        // The first list holds the titles of that byte alone, and every title of the next 255
        // starts with it and goes on: no text is compared. Each list is in index order, so its
        // first songs are enough.
        for (const uint32_t index : list(key))
            if (equal.size() < limit && !skip(index)) equal.push_back(index);
        for (size_t k = key + 1; k < key + 256; ++k) {
            size_t kept = 0;
            for (const uint32_t index : list(k)) {
                if (kept == limit) break;
                if (!skip(index)) {
                    longer.push_back(index);
                    ++kept;
                }
            }
        }
        // Each of the 255 lists gave up to limit songs, and partial_sort by index keeps the lowest
        // limit of them overall.
        const size_t first = std::min(longer.size(), limit);
        std::partial_sort(longer.begin(), longer.begin() + static_cast<ptrdiff_t>(first),
                          longer.end());
        longer.resize(first);
        return;
    }
    // Titles too short, or of another length for an equal one, are passed over by their sizes
    // beside the list, without reading their text.
    const uint32_t from = titleStartFirsts_[key], to = titleStartFirsts_[key + 1];
    const size_t size = std::min(prefix.size(), kLongTitle);
    // Below kLongTitle the stored size alone decides; at the cap, the real length of the title is
    // compared.
    const auto longerTitle = [&](uint32_t k) {
        return titleStartSizes_[k] > size ||
               (size == kLongTitle && FoldedTitle(titleStarts_[k]).size() > prefix.size());
    };
    for (uint32_t k = from; k < to; ++k) {
        const uint32_t index = titleStarts_[k];
        // Only titles whose stored size equals the prefix's have their text compared.
        if (titleStartSizes_[k] == size && equal.size() < limit && !skip(index) &&
            FoldedTitle(index) == prefix)
            equal.push_back(index);
    }
    // The list is in index order, so this loop can stop as soon as limit songs are kept.
    for (uint32_t k = from; k < to && longer.size() < limit; ++k) {
        const uint32_t index = titleStarts_[k];
        if (longerTitle(k) && !skip(index) && FoldedTitle(index).starts_with(prefix))
            longer.push_back(index);
    }
}

template <class Visit>
void Catalogue::ForEachTitleHolding(std::string_view needle, Visit&& visit) const {
    if (needle.size() >= 3) {
        for (const uint32_t index : Candidates(titleTrigrams_, needle)) {
            // A candidate holds every sequence of the needle, so its title is still searched for
            // the whole needle.
            if (FoldedTitle(index).find(needle) != std::string_view::npos && !visit(index)) return;
        }
        return;
    }
    // Shorter needles have no sequence to look up: the text is scanned.
    ScanText(needle, [&](size_t offset, size_t index) {
        // A hit inside the title is visited. Either way the scan resumes at the next record, so
        // each song is visited at most once, and a false from visit ends it with npos.
        if (offset < titleEnds_[index] && !visit(static_cast<uint32_t>(index)))
            return std::string::npos;
        return size_t{starts_[index + 1]};
    });
}

template <class Visit>
void Catalogue::ForEachNameHolding(std::string_view needle, Visit&& visit) const {
    if (needle.size() >= 3) {
        for (const uint32_t index : Candidates(nameTrigrams_, needle)) {
            if (FoldedSinger(index).find(needle) != std::string_view::npos) {
                if (!visit(index, kSinger)) return;
            } else if (FoldedAlbum(index).find(needle) != std::string_view::npos &&
                       !visit(index, kAlbum)) {
                return;
            }
        }
        return;
    }
    ScanText(needle, [&](size_t offset, size_t index) {
        // In the title: the singer and album may hold it too.
        if (offset < titleEnds_[index]) return size_t{titleEnds_[index] + 1};
        // A hit before singerEnds_ lies in the singer, otherwise in the album.
        if (!visit(static_cast<uint32_t>(index), offset < singerEnds_[index] ? kSinger : kAlbum))
            return std::string::npos;
        return size_t{starts_[index + 1]};
    });
}

template <class Hit>
void Catalogue::ScanText(std::string_view needle, Hit&& hit) const {
    const char* base = text_.data();
    size_t pos = 0, index = 0;
    while (pos < text_.size()) {
        // memmem returns the first occurrence at or after pos, or null when none is left.
        const void* found = memmem(base + pos, text_.size() - pos, needle.data(), needle.size());
        if (found == nullptr) return;
        const size_t offset = static_cast<const char*>(found) - base;
        // Hits come in increasing offsets, so the search for the record starts from the last one
        // found.
        index = RecordAt(offset, index);
        pos = hit(offset, index);
    }
}

SongSet Catalogue::Holding(std::string_view filter) const {
    // The filter is cleaned and folded the same way as the stored text, so the two compare byte
    // for byte.
    const std::string folded = FoldForSearch(CleanField(filter));
    if (folded.empty()) return SongSet::All(songs_.size());
    SongSet found(songs_.size());
    if (folded.size() < 3) {
        // One pass over the text: a song is looked at up to its first hit.
        ScanText(folded, [&](size_t, size_t index) {
            found.Add(static_cast<uint32_t>(index));
            return size_t{starts_[index + 1]};
        });
        return found;
    }
    ForEachTitleHolding(folded, [&](uint32_t index) {
        found.Add(index);
        return true;
    });
    ForEachNameHolding(folded, [&](uint32_t index, Field) {
        // A song already found through its title is not added a second time.
        if (!found.Has(index)) found.Add(index);
        return true;
    });
    return found;
}

std::vector<const Song*> Catalogue::Search(std::string_view keyword, size_t limit) const {
    std::string cleaned = FoldForSearch(CleanField(keyword));
    if (cleaned.empty() || limit == 0) return {};

    // Ranks, best first: title and singer both named ("title - singer"), then exact title,
    // title prefix, title anywhere, singer, album. Each rank keeps its first `limit` songs by
    // index, and the look-ups stop once the better ranks hold the whole answer.
    constexpr int kRanks = 7;
    // Rank 0 is the exact title with its singer, 1 a title holding it with its singer, 2 the exact
    // title, 3 a title prefix, 4 the title anywhere, 5 the singer, and 6 the album.
    std::vector<uint32_t> ranked[kRanks];
    // This is allocated only when the "title - singer" form finds a song, so the other ranks
    // usually skip it.
    std::vector<bool> taken;
    auto add = [&](int rank, size_t index) {
        if (ranked[rank].size() < limit) ranked[rank].push_back(static_cast<uint32_t>(index));
    };

    // "title - singer", as the client fills the search box from a listed row; a singer
    // shown as "Orvanta" stands for an empty one.
    for (size_t dash = cleaned.find(" - "); dash != std::string::npos;
         dash = cleaned.find(" - ", dash + 1)) {
        const auto title = Trim(std::string_view(cleaned).substr(0, dash));
        const auto singer = Trim(std::string_view(cleaned).substr(dash + 3));
        if (title.empty()) continue;
        ForEachTitleHolding(title, [&](uint32_t index) {
            const auto songSinger = FoldedSinger(index);
            const bool singerOk = songSinger.find(singer) != std::string_view::npos ||
                                  (songSinger.empty() && singer == "orvanta");
            if (!singerOk) return true;
            if (taken.empty()) taken.assign(songs_.size(), false);
            if (taken[index]) return true;
            taken[index] = true;
            // The exact folded title goes to rank 0, a title that merely holds it to rank 1.
            add(FoldedTitle(index) == title ? 0 : 1, index);
            return true;
        });
    }
    const auto isTaken = [&](uint32_t index) { return !taken.empty() && taken[index]; };
    // Whether the ranks before `rank` hold the whole answer: the look-ups below stop there.
    const auto filledBefore = [&](int rank) {
        size_t count = 0;
        for (int r = 0; r < rank; ++r) count += ranked[r].size();
        return count >= limit;
    };

    // Exact titles and title prefixes, from the lists of titles by their first bytes.
    std::vector<uint32_t> equal, longer;
    // cleaned is known to be non-empty here, as TitlesStarting requires.
    TitlesStarting(cleaned, limit, isTaken, equal, longer);
    for (const uint32_t index : equal) add(2, index);
    for (const uint32_t index : longer) add(3, index);

    if (!filledBefore(4)) {
        ForEachTitleHolding(cleaned, [&](uint32_t index) {
            // Titles starting with the keyword were already offered to ranks 2 and 3.
            if (isTaken(index) || FoldedTitle(index).starts_with(cleaned)) return true;
            add(4, index);
            // Returning false stops the scan once ranks 0 to 4 hold limit songs.
            return !filledBefore(5);
        });
    }
    if (!filledBefore(5)) {
        ForEachNameHolding(cleaned, [&](uint32_t index, Field field) {
            // Songs whose title holds the keyword were already offered to ranks 2 to 4.
            if (isTaken(index) || FoldedTitle(index).find(cleaned) != std::string_view::npos)
                return true;
            add(field == kSinger ? 5 : 6, index);
            return !filledBefore(6);
        });
    }

    std::vector<const Song*> out;
    // The ranks are joined best first and cut at limit.
    for (const auto& bucket : ranked) {
        for (const uint32_t index : bucket) {
            if (out.size() == limit) return out;
            out.push_back(&songs_[index]);
        }
    }
    return out;
}

bool Catalogue::Matches(const ChartLine& line, size_t index,
                        std::span<const std::string> genres) const {
    const Song& s = songs_[index];
    // Every non-empty criterion of the line must hold. An empty genres span, as passed for the
    // sample, makes every genre rule fail.
    if (!line.genres.empty() && (genres.empty() || !ContainsAny(genres[index], line.genres))) {
        return false;
    }
    if (!line.singers.empty() && !ContainsAny(FoldedSinger(index), line.singers)) return false;
    if (!line.titles.empty() && !ContainsAny(FoldedTitle(index), line.titles)) return false;
    // A 0 bound leaves that side open, and an unknown year fails any range. For example, yearFrom
    // 1990 with yearTo 0 takes 1995 but rejects 1985 and 0.
    if (line.yearFrom != 0 || line.yearTo != 0) {
        if (s.year == 0) return false;
        if (line.yearFrom != 0 && s.year < line.yearFrom) return false;
        if (line.yearTo != 0 && s.year > line.yearTo) return false;
    }
    if (line.hasScript && (scripts_[index] & BitOf(line.script)) == 0) return false;
    return true;
}

std::vector<const Song*> Catalogue::Chart(uint32_t listId, bool* themed) const {
    ChartSongs computed;
    const ChartSongs* chart = &computed;
    if (const auto cached = chartCache_.find(listId); cached != chartCache_.end()) {
        chart = &cached->second;
    } else {
        computed = ComputeChart(listId, SampleRule(kFallbackSize), {});
    }
    if (themed != nullptr) *themed = chart->themed;
    std::vector<const Song*> out;
    out.reserve(chart->indexes.size());
    for (const uint32_t index : chart->indexes) out.push_back(&songs_[index]);
    return out;
}

Catalogue::ChartSongs Catalogue::ComputeChart(uint32_t listId, const ChartRule& rule,
                                              std::span<const std::string> genres) const {
    // A stable order per chart, so the same list looks the same on every request and
    // different lists show different songs first.
    auto shuffleKey = [listId](size_t index) {
        // The list id fills the high bits, so each list orders the songs differently.
        return Mix64((static_cast<uint64_t>(listId) << 32) ^ index);
    };

    std::vector<uint32_t> picked;
    for (size_t i = 0; i < songs_.size(); ++i) {
        if (rule.newest && songs_[i].year == 0) continue;
        // A song is picked when any one of the rule's lines matches it.
        for (const auto& line : rule.lines) {
            if (Matches(line, i, genres)) {
                picked.push_back(static_cast<uint32_t>(i));
                break;
            }
        }
    }
    size_t limit = rule.limit;
    ChartSongs chart;
    chart.themed = !picked.empty();
    if (picked.empty()) {
        // A themed list the library has nothing for still answers with songs.
        picked.resize(songs_.size());
        for (size_t i = 0; i < picked.size(); ++i) picked[i] = static_cast<uint32_t>(i);
        limit = std::min<size_t>(limit, kFallbackSize);
    }
    auto before = [&](uint32_t a, uint32_t b) {
        // Newest rules order by year descending and break ties with the shuffle key.
        if (rule.newest && songs_[a].year != songs_[b].year) return songs_[a].year > songs_[b].year;
        return shuffleKey(a) < shuffleKey(b);
    };
    // The limit is capped at the number picked, so the range passed to partial_sort stays valid; a
    // limit of 100 with 40 picked sorts all 40.
    limit = std::min(limit, picked.size());
    std::partial_sort(picked.begin(), picked.begin() + static_cast<ptrdiff_t>(limit), picked.end(),
                      before);
    picked.resize(limit);
    chart.indexes = std::move(picked);
    return chart;
}

std::vector<uint32_t> Catalogue::ChartIds() const {
    std::vector<uint32_t> ids;
    // The ids come in the map's iteration order, which is unspecified.
    for (const auto& [id, chart] : chartCache_) ids.push_back(id);
    return ids;
}

const Song* Catalogue::Locate(std::string_view query) const {
    // Titles and singers hold no "$" (CleanField), so only the "$$" at the query's first "$"
    // can split it into a listed title and singer.
    const size_t p = query.find('$');
    if (p == std::string_view::npos || query.substr(p, 2) != "$$") return nullptr;
    const auto title = query.substr(0, p);
    const auto singer = query.substr(p + 2);
    // Lookups go from exact keys to folded keys, then to the title alone. Hash matches are
    // confirmed against the real keys, and the lowest index wins.
    if (auto at = exact_.Find(KeyHash(title, singer), [&](uint32_t i) {
            return songs_[i].title == title && songs_[i].singer == singer;
        })) {
        return &songs_[*at];
    }
    const std::string foldedTitle = FoldForSearch(title), foldedSinger = FoldForSearch(singer);
    if (auto at = foldedKeys_.Find(KeyHash(foldedTitle, foldedSinger), [&](uint32_t i) {
            return FoldedTitle(i) == foldedTitle && FoldedSinger(i) == foldedSinger;
        })) {
        return &songs_[*at];
    }
    // The title alone is tried only for "title$$", where the singer is unknown.
    if (singer.empty()) {
        if (auto at = titleOnly_.Find(HashBytes(title),
                                      [&](uint32_t i) { return songs_[i].title == title; })) {
            return &songs_[*at];
        }
    }
    return nullptr;
}

}  // namespace catalogue
