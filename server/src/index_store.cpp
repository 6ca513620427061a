#include "index_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "text.h"

namespace catalogue {
namespace {

constexpr const char* kFormat = "tamboro-catalogue index 1";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS songs(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
    " title TEXT NOT NULL, singer TEXT NOT NULL, genre TEXT NOT NULL, year INTEGER NOT NULL,"
    " lyrics TEXT NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, links INTEGER NOT NULL);";

// A prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void Text(int at, std::string_view text) {
        sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void Int(int at, int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
    // Runs the statement to its end and makes it ready for the next bindings.
    bool Run() {
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE;
    }
    std::string Column(int at) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
        return text == nullptr
                   ? std::string()
                   : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, at)));
    }
    int64_t ColumnInt(int at) const { return sqlite3_column_int64(stmt_, at); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string Relative(const std::string& library, const std::string& file) {
    return file.size() > library.size() ? file.substr(library.size() + 1) : std::string();
}

}  // namespace

std::string DefaultIndexFile(const std::string& realLibrary) {
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        cache = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    static const char* hex = "0123456789abcdef";
    std::string name = "catalogue-";
    for (uint64_t h = HashBytes(realLibrary), i = 0; i < 16; ++i, h >>= 4) name += hex[h & 15];
    return (cache / "tamboro" / (name + ".sqlite")).string();
}

IndexStore::IndexStore(std::string file, std::string library)
    : file_(std::move(file)), library_(std::move(library)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    lock_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    writable_ = lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0;
    if (Open() && writable_ && !Valid()) SetAside("it is damaged or not an index of this folder");
}

IndexStore::~IndexStore() {
    sqlite3_close(db_);
    if (lock_ >= 0) ::close(lock_);
}

bool IndexStore::Open() {
    const int flags = writable_ ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(file_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 3000);
    // Read through a mapping rather than a copy of every page.
    Execute("PRAGMA mmap_size = 1073741824");
    return true;
}

bool IndexStore::Execute(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool IndexStore::Valid() {
    Statement tables(db_, "SELECT count(*) FROM sqlite_master");
    if (!tables.ok() || sqlite3_step(tables.get()) != SQLITE_ROW) return false;
    // A new (or emptied) file is made an index; anything else must say whose index it is.
    if (tables.ColumnInt(0) == 0) {
        return Execute(kSchema) &&
               Execute(
                   ("INSERT INTO meta VALUES('format','" + std::string(kFormat) + "')").c_str());
    }
    Statement meta(db_, "SELECT key, value FROM meta WHERE key IN ('format','library')");
    int agree = 0;
    while (meta.ok() && sqlite3_step(meta.get()) == SQLITE_ROW) {
        const auto key = meta.Column(0), value = meta.Column(1);
        if ((key == "format" && value == kFormat) || (key == "library" && value == library_)) {
            ++agree;
        }
    }
    // A file made but never filled has no library yet.
    return agree == 2 || (agree == 1 && Execute("SELECT 1 FROM songs LIMIT 0"));
}

void IndexStore::SetAside(const char* why) {
    sqlite3_close(db_);
    db_ = nullptr;
    const std::string aside = file_ + ".damaged";
    std::cerr << "tamboro-catalogue: " << file_ << ": " << why << "; moved to " << aside
              << " and made anew\n";
    std::rename(file_.c_str(), aside.c_str());
    std::remove((file_ + "-journal").c_str());
    if (Open() && !Valid()) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::optional<IndexStore::Kept> IndexStore::Load() {
    if (db_ == nullptr) return std::nullopt;
    Kept kept;
    int64_t count = -1;
    bool ok = Execute("BEGIN");
    {
        Statement meta(db_, "SELECT key, value FROM meta");
        while (ok && meta.ok() && sqlite3_step(meta.get()) == SQLITE_ROW) {
            const auto key = meta.Column(0);
            uint32_t value = 0;
            if (key == "library" && meta.Column(1) != library_) ok = false;
            if (key == "songs" && ParseDecimal(meta.Column(1), value)) {
                count = value;
                kept.songs.reserve(value);
            }
            if (key == "next" && ParseDecimal(meta.Column(1), value)) kept.nextId = value;
        }
        Statement songs(db_,
                        "SELECT id, path, title, singer, genre, year, lyrics, size, modified,"
                        " device, inode, links FROM songs");
        int rc = SQLITE_DONE;
        while (ok && songs.ok() && (rc = sqlite3_step(songs.get())) == SQLITE_ROW) {
            SongRecord r;
            r.id = static_cast<uint32_t>(songs.ColumnInt(0));
            r.file = library_ + "/" + songs.Column(1);
            r.title = songs.Column(2);
            r.singer = songs.Column(3);
            r.genre = songs.Column(4);
            r.year = static_cast<int>(songs.ColumnInt(5));
            if (const auto lyrics = songs.Column(6); !lyrics.empty()) {
                r.lyrics = library_ + "/" + lyrics;
            }
            r.stamp = {static_cast<uint64_t>(songs.ColumnInt(9)),
                       static_cast<uint64_t>(songs.ColumnInt(10)),
                       static_cast<uint64_t>(songs.ColumnInt(7)), songs.ColumnInt(8),
                       static_cast<uint64_t>(songs.ColumnInt(11))};
            kept.nextId = std::max(kept.nextId, r.id + 1);
            kept.songs.push_back(std::move(r));
        }
        ok = ok && songs.ok() && rc == SQLITE_DONE;
    }
    Execute("COMMIT");
    if (ok && count == static_cast<int64_t>(kept.songs.size())) return kept;
    if (count >= 0 && writable_) SetAside("it is damaged");
    return std::nullopt;
}

bool IndexStore::Write(std::span<const uint32_t> removed,
                       std::span<const SongRecord* const> changed, size_t total, uint32_t nextId,
                       bool replaceAll) {
    if (!Execute("BEGIN IMMEDIATE")) return false;
    bool ok = !replaceAll || Execute("DELETE FROM songs");
    {
        Statement drop(db_, "DELETE FROM songs WHERE id = ?");
        for (const uint32_t id : removed) {
            drop.Int(1, id);
            ok = ok && drop.ok() && drop.Run();
        }
        Statement put(db_, "INSERT OR REPLACE INTO songs VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const SongRecord* r : changed) {
            if (!ok || !put.ok()) break;
            const auto path = Relative(library_, r->file.native());
            const auto lyrics = Relative(library_, r->lyrics.native());
            put.Int(1, r->id);
            put.Text(2, path);
            put.Text(3, r->title);
            put.Text(4, r->singer);
            put.Text(5, r->genre);
            put.Int(6, r->year);
            put.Text(7, lyrics);
            put.Int(8, static_cast<int64_t>(r->stamp.size));
            put.Int(9, r->stamp.modified);
            put.Int(10, static_cast<int64_t>(r->stamp.device));
            put.Int(11, static_cast<int64_t>(r->stamp.inode));
            put.Int(12, static_cast<int64_t>(r->stamp.links));
            ok = put.Run();
        }
        Statement meta(db_, "INSERT OR REPLACE INTO meta VALUES(?, ?)");
        const std::string songs = std::to_string(total), next = std::to_string(nextId);
        for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"songs", songs},
                                         {"next", next},
                                         {"library", library_}}) {
            meta.Text(1, key);
            meta.Text(2, value);
            ok = ok && meta.ok() && meta.Run();
        }
    }
    if (ok && Execute("COMMIT")) return true;
    Execute("ROLLBACK");
    return false;
}

void IndexStore::Update(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                        std::span<const SongRecord* const> changed, uint32_t nextId, bool whole) {
    if (!writable_ || db_ == nullptr) return;
    if (Write(removed, changed, all.size(), nextId, whole)) return;
    SetAside("it cannot be written");
    if (db_ == nullptr) return;
    std::vector<const SongRecord*> every;
    every.reserve(all.size());
    for (const auto& r : all) every.push_back(&r);
    Write({}, every, all.size(), nextId, true);
}

}  // namespace catalogue
