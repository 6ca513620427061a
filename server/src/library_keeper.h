#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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
};

// Keeps the index of a library folder, on a thread of its own: reads the kept index (or scans
// the folder the first time), then checks the folder for changes by size and time, and follows
// changes while running. Ids stay with their files; new files get ids never given before.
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
    void Refresh(const std::vector<FolderWatcher::Change>& changes);
    void Publish(std::vector<SongRecord> records);

    std::string root_;
    ChartTable charts_;
    KeeperEvents events_;
    std::unique_ptr<IndexStore> store_;
    FolderWatcher watcher_;
    std::shared_ptr<const Catalogue> current_;
    uint32_t nextId_ = 1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace catalogue
