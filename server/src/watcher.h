#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace catalogue {

// What the watcher asks of the system; tests hand in failing stand-ins.
struct WatchSystem {
    int (*init)(int flags) = nullptr;                                    // inotify_init1
    int (*addWatch)(int fd, const char* path, uint32_t mask) = nullptr;  // inotify_add_watch
    // How often folders that cannot be watched are listed again.
    std::chrono::milliseconds rescanEvery = std::chrono::seconds(30);
};

// Tells which folders of the library changed, through inotify: one watch per folder, and one on
// the folder holding the library, which tells when the library itself goes away or comes back.
// Folders it cannot watch (the system's limits) are listed again now and then instead.
class FolderWatcher {
  public:
    // `tell` gets a line for people when folders cannot be watched.
    FolderWatcher(std::string root, std::function<void(const std::string&)> tell,
                  WatchSystem system = {});
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches these folders too (already watched ones are skipped). With `recheck`, each folder
    // newly watched is reported changed once more: what changed between its listing and its
    // watch is found.
    void Add(const std::vector<std::string>& folders, bool recheck = false);

    // A folder to list again: its files only, or with everything below it when `deep` (a
    // folder that appeared, went away, overflowed the queue or is not watched).
    struct Change {
        std::string folder;
        bool deep = false;
    };
    // Waits for changes and returns them once they settle (a fifth of a second without news,
    // at most a second). Returns nothing found once `most` passed without any; nothing at all
    // once Stop() was called.
    std::optional<std::vector<Change>> Wait(
        std::chrono::milliseconds most = std::chrono::milliseconds::max());

    // Ends Wait(), from any thread.
    void Stop();

  private:
    void Read(std::unordered_map<std::string, bool>& changed);
    void Forget(const std::string& folder);
    void Unwatched(const std::string& folder, int error);

    std::string root_;
    std::function<void(const std::string&)> tell_;
    WatchSystem system_;
    int inotify_ = -1;
    int stop_ = -1;
    int parent_ = -1;                               // the watch of the folder holding the library
    std::string rootName_;                          // the library's name in it
    std::unordered_map<int, std::string> folders_;  // watch -> folder
    std::unordered_map<std::string, int> watches_;
    std::unordered_map<std::string, bool> rechecks_;  // changes to report without an event
    std::unordered_set<std::string> unwatched_;
    std::chrono::steady_clock::time_point nextRescan_;
    int toldError_ = 0;  // the last reason told for a folder not watched
};

}  // namespace catalogue
