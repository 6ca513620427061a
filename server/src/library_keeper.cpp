/*
 * Keeps the published catalogue in step with the library folder on a thread of its own. Run loads
 * the index, or scans the folder when there is none, publishes the result, then loops on the
 * folder watcher's changes. Refresh lists the changed folders again and matches the new listing to
 * the old records by path, then by device and inode, then against recently departed songs, so ids
 * survive moves and tags are read only for new or altered files. Each result is written through
 * IndexStore and published as a new immutable Catalogue, while nextId_ hands out fresh ids.
 */
#include "library_keeper.h"

#include <malloc.h>

#include <chrono>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "index_store.h"
#include "scan.h"
#include "text.h"

namespace catalogue {
namespace {

// Progress is reported at most once every 250 ms.
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
// Songs gone from the library kept to give their ids back, at most.
constexpr size_t kKeepDeparted = 65536;
// The wait before writing the index again after it refused, doubled up to the longest.
constexpr auto kFirstRetry = std::chrono::seconds(2);
// Retries wait 2, 4, 8, and so on up to 64 seconds.
constexpr auto kLongestRetry = std::chrono::seconds(64);

// A name without a slash yields the whole string, since rfind returns npos: "/m/a/b.mp3" gives
// "/m/a".
std::string_view FolderOf(const std::string& file) {
    return std::string_view(file).substr(0, file.rfind('/'));
}

// Links and lyrics are left out: a change in them only rewrites the row, without reading the tags
// again.
bool SameContent(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified;
}

uint64_t FileKey(const FileStamp& stamp) {
    // Different files can share a key, so every match found by key is confirmed with SameContent.
    return Mix64(stamp.device) ^ stamp.inode;
}

void TakeTags(SongRecord& to, const SongRecord& from) {
    to.title = from.title;
    to.singer = from.singer;
    to.genre = from.genre;
    to.year = from.year;
    to.album = from.album;
}

}  // namespace

LibraryKeeper::LibraryKeeper(std::string realRoot, std::string indexFile, ChartTable charts,
                             KeeperEvents events)
    : root_(std::move(realRoot)),
      charts_(std::move(charts)),
      events_(std::move(events)),
      watcher_(root_, [this](const std::string& line) { Tell(line); }),
      thread_([this, indexFile = std::move(indexFile)] { Run(indexFile); }) {}

LibraryKeeper::~LibraryKeeper() {
    // stop_ is set before the watcher stops, so Run exits once Wait returns nothing; ListFolder
    // and ReadTags also check stop_.
    stop_ = true;
    watcher_.Stop();
    thread_.join();
}

void LibraryKeeper::Tell(const std::string& line) const {
    if (events_.notice) {
        events_.notice(line);
    } else {
        std::cerr << line << "\n";
    }
}

void LibraryKeeper::Run(const std::string& indexFile) {
    if (!indexFile.empty()) {
        store_ = std::make_unique<IndexStore>(indexFile, root_,
                                              [this](const std::string& line) { Tell(line); });
    }
    // With an index, its songs are published at once and then checked against the whole folder,
    // without recheck.
    if (auto kept = store_ ? store_->Load() : std::nullopt) {
        nextId_ = kept->nextId;
        SortByPath(kept->songs);
        const size_t songs = kept->songs.size();
        Publish(std::move(kept->songs));
        events_.ready(songs);
        Refresh({{root_, true}}, false);
        // The check lists the whole folder beside the index: its copies, freed, leave the
        // heap's pages taken even when nothing changed.
        malloc_trim(0);
    } else {
        FirstScan();
    }
    auto retry = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetry);
    while (!stop_) {
        const bool waiting = store_ && store_->waiting();
        // When nothing waits, the wait has no time limit.
        const auto changes = watcher_.Wait(waiting ? retry : std::chrono::milliseconds::max());
        // No value means the watcher has stopped.
        if (!changes) break;
        if (!changes->empty()) Refresh(*changes);
        // Retries run only when the wait timed out; a refresh with changes already goes through
        // Update, which retries whatever waits.
        if (store_ && store_->waiting() && changes->empty()) {
            store_->Retry(current_->Records(), nextId_);
            retry = std::min(retry * 2, std::chrono::milliseconds(kLongestRetry));
        }
        // After a successful write the next failure starts again from the shortest wait.
        if (store_ && !store_->waiting()) retry = kFirstRetry;
    }
}

void LibraryKeeper::Depart(SongRecord gone) {
    const std::string path = gone.file.native();
    // A departed song is found later by path through departed_, or by file key through
    // departedFiles_.
    departedFiles_.emplace(FileKey(gone.stamp), path);
    departedOrder_.push_back(path);
    departed_.insert_or_assign(path, std::move(gone));
    // The oldest entries go first; a path already taken back is no longer in departed_ and is
    // skipped.
    while (departedOrder_.size() > kKeepDeparted) {
        const auto old = departed_.find(departedOrder_.front());
        departedOrder_.pop_front();
        if (old == departed_.end()) continue;
        auto [from, to] = departedFiles_.equal_range(FileKey(old->second.stamp));
        for (; from != to; ++from) {
            if (from->second == old->first) {
                departedFiles_.erase(from);
                break;
            }
        }
        departed_.erase(old);
    }
}

// Matches by path first, then by file key confirmed with SameContent, so a file deleted in one
// change and back in another keeps its id.
bool LibraryKeeper::TakeBack(SongRecord& r) {
    auto gone = departed_.find(r.file.native());
    const uint64_t key = FileKey(r.stamp);
    auto [from, to] = departedFiles_.equal_range(key);
    if (gone == departed_.end()) {
        for (auto at = from; at != to; ++at) {
            const auto same = departed_.find(at->second);
            if (same != departed_.end() && SameContent(same->second.stamp, r.stamp)) {
                gone = same;
                break;
            }
        }
    }
    if (gone == departed_.end()) return false;
    r.id = gone->second.id;
    // The entry removed is the one under the found record's own key, which can differ from r's
    // when the match was by path.
    for (auto [at, end] = departedFiles_.equal_range(FileKey(gone->second.stamp)); at != end;
         ++at) {
        if (at->second == gone->first) {
            departedFiles_.erase(at);
            break;
        }
    }
    departed_.erase(gone);
    return true;
}

void LibraryKeeper::FirstScan() {
    // Starting one interval back makes the first report go out at once.
    auto last = std::chrono::steady_clock::now() - kProgressEvery;
    size_t found = 0;
    auto report = [&](size_t scanned) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kProgressEvery) return;
        last = now;
        events_.progress(scanned, found);
    };
    Listing listing;
    ListFolder(root_, root_, true, listing, &stop_, [&](size_t songs) {
        found = songs;
        report(0);
    });
    for (const auto& file : listing.outside) events_.outside(file);
    watcher_.Add(listing.folders);
    SortByPath(listing.songs);
    std::vector<SongRecord*> all;
    for (auto& r : listing.songs) {
        // New ids follow path order, because the listing was sorted first.
        r.id = nextId_++;
        all.push_back(&r);
    }
    found = all.size();
    ReadTags(all, report, &stop_);
    // A stop during tag reading writes and publishes nothing.
    if (stop_) return;
    if (store_) store_->Update(listing.songs, {}, all, nextId_, true);
    Publish(std::move(listing.songs));
    events_.ready(all.size());
}

void LibraryKeeper::Refresh(const std::vector<FolderWatcher::Change>& changes, bool recheck) {
    Listing listing;
    for (const auto& change : changes) {
        ListFolder(root_, change.folder, change.deep, listing, &stop_);
    }
    if (stop_) return;
    watcher_.Add(listing.folders, recheck);
    for (const auto& file : listing.outside) events_.outside(file);
    // A deep change covers every file under its folder; a shallow one only the files directly
    // inside it.
    auto covered = [&](const std::string& file) {
        for (const auto& c : changes) {
            if (c.deep ? IsUnder(file, c.folder) : FolderOf(file) == c.folder) return true;
        }
        return false;
    };

    // The songs of the folders listed again are matched with the new listing by path, then
    // (moved files) by device and inode; the rest stay as they are.
    std::vector<SongRecord> all, before;
    for (auto& r : current_->Records()) {
        (covered(r.file.native()) ? before : all).push_back(std::move(r));
    }
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < before.size(); ++i) byPath.emplace(before[i].file.native(), i);
    std::vector<bool> matched(before.size(), false);
    std::vector<SongRecord*> unread, unmatched;
    std::unordered_set<uint32_t> changed;
    for (auto& r : listing.songs) {
        const auto old = byPath.find(r.file.native());
        if (old == byPath.end()) {
            unmatched.push_back(&r);
            continue;
        }
        const SongRecord& was = before[old->second];
        matched[old->second] = true;
        r.id = was.id;
        // A changed file keeps its id but has its tags read again.
        if (!SameContent(was.stamp, r.stamp)) {
            unread.push_back(&r);
        } else {
            TakeTags(r, was);
            // Same content, lyrics and links: nothing to write for this song.
            if (was.lyrics == r.lyrics && was.stamp.links == r.stamp.links) continue;
        }
        changed.insert(r.id);
    }
    std::unordered_map<uint64_t, size_t> byFile;
    for (size_t i = 0; i < before.size(); ++i) {
        if (!matched[i]) byFile.emplace(FileKey(before[i].stamp), i);
    }
    for (SongRecord* r : unmatched) {
        // byFile keeps the first of any records sharing a key; SameContent and matched guard
        // against a wrong or reused match.
        const auto old = byFile.find(FileKey(r->stamp));
        if (old != byFile.end() && !matched[old->second] &&
            SameContent(before[old->second].stamp, r->stamp)) {
            // Moved: the id stays; the tags are read again, as an untagged file's title is
            // its name.
            matched[old->second] = true;
            r->id = before[old->second].id;
        } else if (!TakeBack(*r)) {
            // No earlier record fits, so a fresh id is given.
            r->id = nextId_++;
        }
        unread.push_back(r);
        changed.insert(r->id);
    }
    std::vector<uint32_t> removed;
    for (size_t i = 0; i < before.size(); ++i) {
        if (matched[i]) continue;
        removed.push_back(before[i].id);
        Depart(std::move(before[i]));
    }
    // Nothing changed, so there is nothing to write or publish.
    if (changed.empty() && removed.empty()) return;
    ReadTags(unread, nullptr, &stop_);
    if (stop_) return;

    for (auto& r : listing.songs) all.push_back(std::move(r));
    // The untouched records and the new listing are merged and sorted again by path.
    SortByPath(all);
    std::vector<const SongRecord*> written;
    for (const auto& r : all) {
        if (changed.contains(r.id)) written.push_back(&r);
    }
    if (store_) store_->Update(all, removed, written, nextId_);
    Publish(std::move(all));
}

void LibraryKeeper::Publish(std::vector<SongRecord> records) {
    // Each publish creates a new Catalogue; readers holding the previous pointer keep theirs.
    current_ = std::make_shared<const Catalogue>(std::move(records), charts_);
    events_.publish(current_);
    // The records and the index replaced leave free pages scattered over the heap.
    malloc_trim(0);
}

}  // namespace catalogue
