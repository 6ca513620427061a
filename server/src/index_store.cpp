/*
 * Keeps the library's song records in an SQLite file, with a lock file deciding which process may
 * write. The constructor takes an exclusive non-blocking flock; only its holder opens the database
 * read-write and runs Establish, which creates the schema in an empty file or checks the meta rows
 * of an existing one and adds later columns. Load reads meta and songs in one transaction and
 * checks ids, paths and the song count. Update, Attempt and Write apply changes in one immediate
 * transaction; when a write fails for a passing cause the ids wait in sets that Retry replays
 * against the full record list. Files judged damaged by IsDamage are renamed aside by SetAside and
 * made anew.
 */
#include "index_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "text.h"

namespace catalogue {
namespace {

constexpr const char* kFormat = "tamboro-catalogue index 1";

// `album`, `track` and `length` may be NULL: rows kept before they were indexed, whose tags are
// read again.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS songs(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
    " title TEXT NOT NULL, singer TEXT NOT NULL, genre TEXT NOT NULL, year INTEGER NOT NULL,"
    " lyrics TEXT NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, links INTEGER NOT NULL, album TEXT,"
    " track INTEGER, length INTEGER);";

// A prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    // Length -1 makes SQLite read the SQL up to its NUL. The return code is kept for error(), and
    // stmt_ can stay null even on success when the SQL holds no statement.
    Statement(sqlite3* db, const char* sql)
        : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    // Why it could not be prepared.
    int error() const { return rc_ == SQLITE_OK ? SQLITE_ERROR : rc_; }
    sqlite3_stmt* get() const { return stmt_; }
    void Text(int at, std::string_view text) {
        // SQLITE_STATIC makes SQLite use the caller's bytes without copying, so the text must stay
        // alive until the statement has run.
        sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void Int(int at, int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
    // Runs the statement to its end and makes it ready for the next bindings.
    int Run() {
        // Resetting after each step lets the same statement take new bindings; the step's code is
        // returned, with DONE mapped to OK so callers test one value.
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    std::string Column(int at) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
        // A NULL column becomes an empty string; the length comes from column_bytes, so embedded
        // NULs are kept.
        return text == nullptr
                   ? std::string()
                   : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, at)));
    }
    int64_t ColumnInt(int at) const { return sqlite3_column_int64(stmt_, at); }
    int Type(int at) const { return sqlite3_column_type(stmt_, at); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

// Strips the library and the slash after it: library "/music" and file "/music/a/b.mp3" give
// "a/b.mp3". A file no longer than the library, such as an empty lyrics path, gives an empty
// string.
std::string Relative(const std::string& library, const std::string& file) {
    return file.size() > library.size() ? file.substr(library.size() + 1) : std::string();
}

// Errors of the moment or of the place (a full disk, a lock, a read-only folder): the file
// itself is sound and is kept. Anything else means it is no index of ours.
bool IsDamage(int rc) {
    // Masking with 0xFF reduces an extended code such as an I/O error subtype to its primary code.
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_NOMEM:
        case SQLITE_INTERRUPT:
            return false;
        // Everything else counts as damage, including SQLITE_CORRUPT and the SQLITE_NOTADB that
        // Establish returns for a foreign file.
        default:
            return true;
    }
}

}  // namespace

bool IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    // Going up to from == size makes a trailing slash yield an empty last part. "a/b" gives parts
    // "a" and "b", then from becomes 4 and the loop ends; "a/b/" and "a//b" each yield an empty
    // part and fail.
    for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const auto part = path.substr(from, slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        from = slash + 1;
    }
    return true;
}

std::string DefaultIndexFile(const std::string& realLibrary) {
    std::filesystem::path cache;
    // XDG_CACHE_HOME is used only when it is an absolute path.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        cache = std::filesystem::path(home) / ".cache";
    } else {
        // An empty name means there is no default place for the index.
        return {};
    }
    static const char* hex = "0123456789abcdef";
    std::string name = "catalogue-";
    // Sixteen rounds of four bits write all 64 bits of the hash as hex, lowest digit first.
    for (uint64_t h = HashBytes(realLibrary), i = 0; i < 16; ++i, h >>= 4) name += hex[h & 15];
    return (cache / "tamboro" / (name + ".sqlite")).string();
}

IndexStore::IndexStore(std::string file, std::string library,
                       std::function<void(const std::string&)> tell)
    : file_(std::move(file)), library_(std::move(library)), tell_(std::move(tell)) {
    std::error_code made;
    // The error is kept only to explain a later failure to open the lock file.
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), made);
    lock_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0) {
        // A failed directory creation explains the failure best; otherwise errno from open is
        // reported.
        const std::string cause = made ? made.message() : std::strerror(errno);
        std::error_code ignored;
        tell_("tamboro-catalogue: cannot keep the index in " + file_ + ": " + cause +
              (std::filesystem::exists(file_, ignored)
                   ? "; the index there is read, but changes are not kept"
                   : "; every start scans the whole folder"));
    }
    // LOCK_NB makes a second process fail at once and become a reader. The lock lasts as long as
    // lock_ stays open, until the destructor.
    writable_ = lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0;
    // A reader never establishes or sets aside the file. A failed Open leaves db_ null, so Load
    // returns nothing and Update does nothing.
    if (!Open() || !writable_) return;
    const int rc = Establish();
    if (rc == SQLITE_OK) return;
    // A passing cause leaves the file untouched and established_ false, so Attempt runs Establish
    // again. told_ keeps Attempt from repeating the same line.
    if (IsDamage(rc)) {
        SetAside("it is damaged or not an index of this folder");
    } else {
        tell_("tamboro-catalogue: cannot prepare the index " + file_ + ": " + Cause(rc) +
              "; songs are served from memory and it is tried again");
        told_ = Cause(rc);
    }
}

IndexStore::~IndexStore() {
    sqlite3_close(db_);
    if (lock_ >= 0) ::close(lock_);
}

bool IndexStore::Open() {
    // A reader opens without SQLITE_OPEN_CREATE and so never creates the file.
    const int flags = writable_ ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // sqlite3_open_v2 can allocate a handle even when it fails; closing it releases that handle.
    if (sqlite3_open_v2(file_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // Waits up to 3000 ms for another connection's lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 3000);
    // Read through a mapping rather than a copy of every page.
    Execute("PRAGMA mmap_size = 1073741824");
    return true;
}

int IndexStore::Execute(const char* sql) {
    if (db_ == nullptr) return SQLITE_CANTOPEN;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    // The extended code keeps the exact failure for Cause; IsDamage masks it down itself.
    return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(db_);
}

int IndexStore::Establish() {
    if (db_ == nullptr) return SQLITE_CANTOPEN;
    Statement tables(db_, "SELECT count(*) FROM sqlite_master");
    if (!tables.ok()) return tables.error();
    // A step failure, such as a file that is not a database, is returned as is for IsDamage to
    // judge.
    if (const int rc = sqlite3_step(tables.get()); rc != SQLITE_ROW) return rc;
    // A new (or emptied) file is made an index; anything else must say whose index it is.
    if (tables.ColumnInt(0) == 0) {
        int rc = Execute(kSchema);
        if (rc == SQLITE_OK) {
            // Only the format row is written here; the library row comes with the first Write.
            rc = Execute(
                ("INSERT INTO meta VALUES('format','" + std::string(kFormat) + "')").c_str());
        }
        established_ = rc == SQLITE_OK;
        return rc;
    }
    Statement meta(db_, "SELECT key, value FROM meta WHERE key IN ('format','library')");
    if (!meta.ok()) return meta.error();
    int agree = 0, rc = SQLITE_ROW;
    while ((rc = sqlite3_step(meta.get())) == SQLITE_ROW) {
        const auto key = meta.Column(0), value = meta.Column(1);
        if ((key == "format" && value == kFormat) || (key == "library" && value == library_)) {
            ++agree;
        }
    }
    if (rc != SQLITE_DONE) return rc;
    // A file made but never filled has no library yet.
    if (agree != 2 && !(agree == 1 && Execute("SELECT 1 FROM songs LIMIT 0") == SQLITE_OK)) {
        return SQLITE_NOTADB;
    }
    // Files from before albums, tracks and lengths were indexed gain the columns.
    for (const auto& [probe, add] :
         {std::pair{"SELECT album FROM songs LIMIT 0", "ALTER TABLE songs ADD COLUMN album TEXT"},
          {"SELECT track, length FROM songs LIMIT 0",
           "ALTER TABLE songs ADD COLUMN track INTEGER; ALTER TABLE songs ADD COLUMN length "
           "INTEGER"}}) {
        // Each probe selects no rows and fails only when a column is missing; track and length are
        // added together.
        if (Execute(probe) == SQLITE_OK) continue;
        if (const int added = Execute(add); added != SQLITE_OK) return added;
    }
    established_ = true;
    return SQLITE_OK;
}

std::string IndexStore::Cause(int rc) const {
    std::string cause;
    const int primary = rc & 0xFF;
    switch (primary) {
        case SQLITE_FULL:
            cause = "the disk is full";
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            cause = "another program holds a lock on it";
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            cause = "it may not be written there";
            break;
        default:
            cause = "the system refused";
    }
    cause += std::string(" (") + sqlite3_errstr(rc);
    // SQLite tells a full disk by its own code and clears the system's.
    const int err = primary == SQLITE_FULL ? ENOSPC
                    : db_ == nullptr       ? 0
                                           : sqlite3_system_errno(db_);
    if (err != 0 && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
        cause += std::string(": ") + std::strerror(err);
    }
    return cause + ")";
}

void IndexStore::SetAside(const std::string& why) {
    // The connection is closed before the rename, so nothing keeps using the moved file.
    sqlite3_close(db_);
    db_ = nullptr;
    established_ = false;
    const std::string aside = file_ + ".damaged";
    tell_("tamboro-catalogue: " + file_ + ": " + why + "; moved to " + aside + " and made anew");
    // A failed rename is ignored; Open then reopens the same file, Establish judges it damaged
    // again, and db_ ends up null, so the store stays unused.
    std::rename(file_.c_str(), aside.c_str());
    // An unfinished write's journal belongs to the file it was written for.
    std::rename((file_ + "-journal").c_str(), (aside + "-journal").c_str());
    // Only damage makes it give up. A passing failure keeps db_ open with established_ false, and
    // Attempt establishes later.
    if (Open() && IsDamage(Establish())) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::optional<IndexStore::Kept> IndexStore::Load() {
    if (db_ == nullptr) return std::nullopt;
    Kept kept;
    // count stays -1 without a songs row in meta. Such a file, made but never written, yields
    // nothing and is not set aside, since bad stays empty.
    int64_t count = -1;
    std::string bad;  // what makes the file no index of ours
    // One read transaction means meta and songs come from the same state of the file. If BEGIN
    // fails, rc skips every read below.
    int rc = Execute("BEGIN");
    {
        Statement meta(db_, "SELECT key, value FROM meta");
        if (rc == SQLITE_OK && !meta.ok()) rc = meta.error();
        int step = SQLITE_DONE;
        while (rc == SQLITE_OK && (step = sqlite3_step(meta.get())) == SQLITE_ROW) {
            const auto key = meta.Column(0);
            uint32_t value = 0;
            if (key == "library" && meta.Column(1) != library_)
                bad = "it belongs to another folder";
            if (key == "songs" && ParseDecimal(meta.Column(1), value)) {
                count = value;
                kept.songs.reserve(value);
            }
            if (key == "next" && ParseDecimal(meta.Column(1), value)) kept.nextId = value;
        }
        if (rc == SQLITE_OK && step != SQLITE_DONE) rc = step;
        // Checked before the songs loop raises nextId. A next row of 0, or above kMaxSongId + 1,
        // marks the file bad.
        if (kept.nextId == 0 || kept.nextId > kMaxSongId + 1) bad = "its next id is out of range";

        // A file kept read-only may lack the later columns: its songs read as without them.
        const bool albums = Execute("SELECT album FROM songs LIMIT 0") == SQLITE_OK;
        const bool lengths = Execute("SELECT track, length FROM songs LIMIT 0") == SQLITE_OK;
        const std::string select =
            std::string(
                "SELECT id, path, title, singer, genre, year, lyrics, size, modified,"
                " device, inode, links, ") +
            (albums ? "album" : "NULL") + (lengths ? ", track, length" : ", NULL, NULL") +
            " FROM songs";
        Statement songs(db_, select.c_str());
        if (rc == SQLITE_OK && !songs.ok()) rc = songs.error();
        // Reading stops at the first bad row.
        while (rc == SQLITE_OK && bad.empty() && (step = sqlite3_step(songs.get())) == SQLITE_ROW) {
            const int64_t id = songs.ColumnInt(0);
            const auto path = songs.Column(1), lyrics = songs.Column(6);
            // The type check rejects text or real ids that ColumnInt would otherwise convert.
            if (songs.Type(0) != SQLITE_INTEGER || id < 1 || id > kMaxSongId) {
                bad = "a song has the id " + CleanField(songs.Column(0)) + ", outside 1 to " +
                      std::to_string(kMaxSongId);
                break;
            }
            // Only plain relative paths are accepted, so library_ + "/" + path stays inside the
            // library.
            if (!IsPlainRelativePath(path) || !(lyrics.empty() || IsPlainRelativePath(lyrics))) {
                bad = "song " + std::to_string(id) + " has a path that leads nowhere in the folder";
                break;
            }
            SongRecord r;
            r.id = static_cast<uint32_t>(id);
            r.file = library_ + "/" + path;
            r.title = songs.Column(2);
            r.singer = songs.Column(3);
            r.genre = songs.Column(4);
            r.year = static_cast<int>(songs.ColumnInt(5));
            if (!lyrics.empty()) r.lyrics = library_ + "/" + lyrics;
            r.stamp = {static_cast<uint64_t>(songs.ColumnInt(9)),
                       static_cast<uint64_t>(songs.ColumnInt(10)),
                       static_cast<uint64_t>(songs.ColumnInt(7)), songs.ColumnInt(8),
                       static_cast<uint64_t>(songs.ColumnInt(11))};
            // Without an album or length the tags were read before these were kept: read them
            // again.
            if (songs.Type(12) == SQLITE_NULL || songs.Type(14) == SQLITE_NULL)
                r.stamp.modified = INT64_MIN;
            r.album = songs.Column(12);
            r.track = static_cast<int>(songs.ColumnInt(13));
            r.length = static_cast<int>(songs.ColumnInt(14));
            // Raising nextId past every id kept means a next row that is too low never causes an
            // id to be given twice.
            kept.nextId = std::max(kept.nextId, r.id + 1);
            kept.songs.push_back(std::move(r));
        }
        if (rc == SQLITE_OK && bad.empty() && step != SQLITE_DONE) rc = step;
    }
    // COMMIT ends the read transaction on every path; its result does not matter.
    Execute("COMMIT");
    // A complete index needs a songs row in meta (count >= 0).
    if (rc == SQLITE_OK && bad.empty() && count >= 0) {
        std::vector<uint32_t> ids;
        ids.reserve(kept.songs.size());
        for (const auto& r : kept.songs) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        // After sorting, equal ids sit side by side: ids 3, 5, 5 give "two songs have the id 5".
        if (const auto twice = std::adjacent_find(ids.begin(), ids.end()); twice != ids.end()) {
            bad = "two songs have the id " + std::to_string(*twice);
        } else if (count != static_cast<int64_t>(kept.songs.size())) {
            bad = "it holds " + std::to_string(kept.songs.size()) + " songs of " +
                  std::to_string(count);
        } else {
            return kept;
        }
    }
    // After a passing read failure writable_ turns false, so no later Update writes over an index
    // that could not be read.
    if (rc != SQLITE_OK && !IsDamage(rc)) {
        tell_("tamboro-catalogue: cannot read the index " + file_ + ": " + Cause(rc) +
              "; the folder is scanned instead and the index left as it is");
        writable_ = false;
        return std::nullopt;
    }
    if (rc != SQLITE_OK) bad = std::string("it is damaged (") + sqlite3_errstr(rc) + ")";
    // A reader never renames a file, even a damaged one.
    if (!bad.empty() && writable_) SetAside(bad);
    return std::nullopt;
}

int IndexStore::Write(std::span<const uint32_t> removed, std::span<const SongRecord* const> changed,
                      size_t total, uint32_t nextId, bool replaceAll) {
    // IMMEDIATE takes the write lock at once, so a busy file fails here, after the busy timeout,
    // before any change.
    int rc = Execute("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    // Clearing the table removes every song that is not in changed.
    if (replaceAll) rc = Execute("DELETE FROM songs");
    {
        Statement drop(db_, "DELETE FROM songs WHERE id = ?");
        if (rc == SQLITE_OK && !drop.ok()) rc = drop.error();
        for (size_t i = 0; rc == SQLITE_OK && i < removed.size(); ++i) {
            drop.Int(1, removed[i]);
            rc = drop.Run();
        }
        // With INSERT OR REPLACE, a row that clashes on id or on the unique path is deleted before
        // the insert, so a moved or renumbered song never leaves a duplicate behind.
        Statement put(db_,
                      "INSERT OR REPLACE INTO songs(id, path, title, singer, genre, year, lyrics,"
                      " size, modified, device, inode, links, album, track, length)"
                      " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        if (rc == SQLITE_OK && !put.ok()) rc = put.error();
        for (size_t i = 0; rc == SQLITE_OK && i < changed.size(); ++i) {
            const SongRecord* r = changed[i];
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
            put.Text(13, r->album);
            put.Int(14, r->track);
            put.Int(15, r->length);
            rc = put.Run();
        }
        Statement meta(db_, "INSERT OR REPLACE INTO meta VALUES(?, ?)");
        if (rc == SQLITE_OK && !meta.ok()) rc = meta.error();
        const std::string songs = std::to_string(total), next = std::to_string(nextId);
        // The meta rows are rewritten every time, so after the first write the library row makes
        // Establish count two matches.
        for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"songs", songs},
                                         {"next", next},
                                         {"library", library_}}) {
            if (rc != SQLITE_OK) break;
            meta.Text(1, key);
            meta.Text(2, value);
            rc = meta.Run();
        }
    }
    if (rc == SQLITE_OK) rc = Execute("COMMIT");
    if (rc == SQLITE_OK) return rc;
    // Any failure undoes the whole transaction, so the file never holds half an update.
    Execute("ROLLBACK");
    return rc;
}

bool IndexStore::Attempt(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                         std::span<const SongRecord* const> changed, uint32_t nextId, bool whole) {
    // A store that failed to establish before tries again here.
    int rc = established_ ? SQLITE_OK : Establish();
    if (rc == SQLITE_OK) rc = Write(removed, changed, all.size(), nextId, whole);
    if (rc == SQLITE_OK) return true;
    // After damage the old file is renamed aside and the new one receives every song, because a
    // partial change means nothing in an empty file.
    if (IsDamage(rc)) {
        SetAside(std::string("it is damaged (") + sqlite3_errstr(rc) + ")");
        // The new file has to take every song.
        waitingWhole_ = true;
        std::vector<const SongRecord*> every;
        every.reserve(all.size());
        for (const auto& r : all) every.push_back(&r);
        // SetAside may already have established the new file.
        rc = !established_ ? Establish() : SQLITE_OK;
        if (rc == SQLITE_OK) rc = Write({}, every, all.size(), nextId, true);
        if (rc == SQLITE_OK) return true;
    }
    // The same reason is reported only once, however many retries fail.
    if (const std::string cause = Cause(rc); cause != told_) {
        tell_("tamboro-catalogue: cannot write the index " + file_ + ": " + cause +
              "; songs are served from memory and the index is written once it can be");
        told_ = cause;
    }
    return false;
}

void IndexStore::Update(const std::vector<SongRecord>& all, std::span<const uint32_t> removed,
                        std::span<const SongRecord* const> changed, uint32_t nextId, bool whole) {
    if (!writable_ || db_ == nullptr) return;
    // While changes wait, no partial write is tried; the new ids join the waiting sets and are
    // written together in Retry.
    const bool waited = waiting_;
    if (!waited && Attempt(all, removed, changed, nextId, whole)) return;
    // The latest event for an id wins: id 7 removed and then changed ends up in waitingChanged_
    // only.
    for (const uint32_t id : removed) {
        waitingChanged_.erase(id);
        waitingRemoved_.insert(id);
    }
    for (const SongRecord* r : changed) {
        waitingRemoved_.erase(r->id);
        waitingChanged_.insert(r->id);
    }
    waitingWhole_ = waitingWhole_ || whole;
    waiting_ = true;
    // A first failure returns without retrying at once; a later Retry call writes the sets.
    if (waited) Retry(all, nextId);
}

void IndexStore::Retry(const std::vector<SongRecord>& all, uint32_t nextId) {
    if (!waiting_ || db_ == nullptr) return;
    std::vector<const SongRecord*> changed;
    for (const auto& r : all) {
        // Pointers come from all, so the current tags are written; waiting ids no longer in all
        // are skipped.
        if (waitingWhole_ || waitingChanged_.contains(r.id)) changed.push_back(&r);
    }
    const std::vector<uint32_t> removed(waitingRemoved_.begin(), waitingRemoved_.end());
    // On failure every set stays as it is for the next call.
    if (!Attempt(all, removed, changed, nextId, waitingWhole_)) return;
    waiting_ = waitingWhole_ = false;
    waitingChanged_.clear();
    waitingRemoved_.clear();
    told_.clear();
    tell_("tamboro-catalogue: the index " + file_ + " is written again");
}

}  // namespace catalogue
