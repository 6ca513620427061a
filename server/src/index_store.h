#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalogue.h"

struct sqlite3;

namespace catalogue {

// The highest song id: ids travel as decimal numbers of at most nine digits.
constexpr uint32_t kMaxSongId = 999'999'999;

// The library's index kept in an SQLite file between runs. One service writes it: the first to
// take its lock; a second service over the same folder only reads it. Only a file that is
// damaged (SQLite finds it corrupt, or a row holds an id or path no index writes) or belongs to
// something else is renamed aside (".damaged") and started afresh. A file that cannot be
// written for now (a full disk, another program's lock) is kept as it is: the changes wait in
// memory and Retry() writes them.
class IndexStore {
  public:
    // `library` is the real path of the library folder; song paths are kept relative to it.
    // `tell` gets a line for people whenever the file cannot be used as it should.
    IndexStore(std::string file, std::string library, std::function<void(const std::string&)> tell);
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
    // `changed`). What cannot be written now waits for Retry(). Does nothing unless writable.
    void Update(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                std::span<const SongRecord* const> changed, uint32_t nextId, bool whole = false);

    // Whether changes wait to be written.
    bool waiting() const { return waiting_; }
    // Writes what waits; `all` is every song of the index now.
    void Retry(const std::vector<SongRecord>& all, uint32_t nextId);

  private:
    bool Open();
    int Establish();
    void SetAside(const std::string& why);
    int Execute(const char* sql);
    int Write(std::span<const uint32_t> removed, std::span<const SongRecord* const> changed,
              size_t total, uint32_t nextId, bool replaceAll);
    bool Attempt(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                 std::span<const SongRecord* const> changed, uint32_t nextId, bool whole);
    std::string Cause(int rc) const;

    std::string file_;
    std::string library_;
    std::function<void(const std::string&)> tell_;
    sqlite3* db_ = nullptr;
    int lock_ = -1;
    bool writable_ = false;
    bool established_ = false;  // the file holds the tables of an index of this folder
    // Changes not written yet.
    bool waiting_ = false;
    bool waitingWhole_ = false;
    std::unordered_set<uint32_t> waitingChanged_;
    std::unordered_set<uint32_t> waitingRemoved_;
    std::string told_;  // the last reason given for not writing
};

// The default index file of a library: one per folder in the user's cache folder
// ($XDG_CACHE_HOME/tamboro, else ~/.cache/tamboro), named from the folder's real path.
std::string DefaultIndexFile(const std::string& realLibrary);

// Whether `path` is a song or lyrics path as the index keeps it: relative to the library,
// without empty, "." or ".." components and without NUL bytes.
bool IsPlainRelativePath(std::string_view path);

}  // namespace catalogue
