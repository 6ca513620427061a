#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue.h"

struct sqlite3;

namespace catalogue {

// The library's index kept in an SQLite file between runs. One service writes it: the first to
// take its lock; a second service over the same folder only reads it. A file that is damaged or
// belongs to something else is renamed aside (".damaged") and started afresh.
class IndexStore {
  public:
    // `library` is the real path of the library folder; song paths are kept relative to it.
    IndexStore(std::string file, std::string library);
    ~IndexStore();
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    bool writable() const { return writable_; }

    // The songs kept, in no particular order, and the next id to give; nothing when the file
    // holds no complete index.
    struct Kept {
        std::vector<SongRecord> songs;
        uint32_t nextId = 1;
    };
    std::optional<Kept> Load();

    // Writes the songs that changed and drops the removed ids (`whole`: every song kept is in
    // `changed`); rewrites everything from `all` when that fails. Does nothing unless writable.
    void Update(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                std::span<const SongRecord* const> changed, uint32_t nextId, bool whole = false);

  private:
    bool Open();
    bool Valid();
    void SetAside(const char* why);
    bool Execute(const char* sql);
    bool Write(std::span<const uint32_t> removed, std::span<const SongRecord* const> changed,
               size_t total, uint32_t nextId, bool replaceAll);

    std::string file_;
    std::string library_;
    sqlite3* db_ = nullptr;
    int lock_ = -1;
    bool writable_ = false;
};

// The default index file of a library: one per folder in the user's cache folder
// ($XDG_CACHE_HOME/tamboro, else ~/.cache/tamboro), named from the folder's real path.
std::string DefaultIndexFile(const std::string& realLibrary);

}  // namespace catalogue
