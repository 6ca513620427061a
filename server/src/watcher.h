#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace catalogue {

// Tells which folders of the library changed, through inotify: one watch per folder.
class FolderWatcher {
  public:
    explicit FolderWatcher(std::string root);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches these folders too (already watched ones are skipped).
    void Add(const std::vector<std::string>& folders);

    // A folder to list again: its files only, or with everything below it when `deep` (a
    // folder that appeared, went away or overflowed the queue).
    struct Change {
        std::string folder;
        bool deep = false;
    };
    // Waits for changes and returns them once they settle (a fifth of a second without news,
    // at most a second); empty once Stop() was called.
    std::vector<Change> Wait();

    // Ends Wait(), from any thread.
    void Stop();

  private:
    void Read(std::unordered_map<std::string, bool>& changed);
    void Forget(const std::string& folder);

    std::string root_;
    int inotify_ = -1;
    int stop_ = -1;
    bool warned_ = false;
    std::unordered_map<int, std::string> folders_;  // watch -> folder
    std::unordered_map<std::string, int> watches_;
};

}  // namespace catalogue
