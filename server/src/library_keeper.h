#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "catalogue.h"
#include "charts.h"
#include "watcher.h"

namespace catalogue {

class IndexStore;

// What the keeper tells its owner, from its own thread.
struct KeeperEvents {
    std::function<void(size_t scanned, size_t found)> progress;  // during the first scan
    std::function<void(size_t songs)> ready;                     // once the index is complete, once
    std::function<void(std::shared_ptr<const Catalogue>)> publish;  // each new index
    std::function<void(const std::string& file)> outside;  // a file leading out of the library
    // A line for people: the index file or the folder's watch cannot be used as they should
    // (standard error when not given).
    std::function<void(const std::string& line)> notice;
};

// Keeps the index of a library folder, on a thread of its own: reads the kept index (or scans
// the folder the first time), then checks the folder for changes by size and time, and follows
// changes while running. Ids stay with their files; new files get ids never given before. A
// song that leaves stays known for a while, so that it gets its id back when it returns (a
// folder moved out and back, a file renamed twice before it was listed).
class LibraryKeeper {
  public:
    // `realRoot` is the folder's real path; `indexFile` empty keeps nothing between runs.
    LibraryKeeper(std::string realRoot, std::string indexFile, ChartTable charts,
                  KeeperEvents events);
    ~LibraryKeeper();
    LibraryKeeper(const LibraryKeeper&) = delete;
    LibraryKeeper& operator=(const LibraryKeeper&) = delete;

  private:
    void Run(const std::string& indexFile);
    void FirstScan();
    void Refresh(const std::vector<FolderWatcher::Change>& changes, bool recheck = true);
    void Publish(std::vector<SongRecord> records);
    void Tell(const std::string& line) const;
    void Depart(SongRecord gone);
    bool TakeBack(SongRecord& r);

    std::string root_;
    ChartTable charts_;
    KeeperEvents events_;
    std::unique_ptr<IndexStore> store_;
    FolderWatcher watcher_;
    std::shared_ptr<const Catalogue> current_;
    uint32_t nextId_ = 1;
    // Songs gone from the library by path, their paths by file, and in the order they left.
    std::unordered_map<std::string, SongRecord> departed_;
    std::unordered_multimap<uint64_t, std::string> departedFiles_;
    std::deque<std::string> departedOrder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace catalogue
