// Loading a kept index whose rows are anything a damaged or foreign file may hold. Besides not
// crashing: what loads has ids from 1 to the highest and paths inside the folder, each id once,
// a next id above them all, and an index built from it finds every song by its id; what does
// not load and was told damaged is set aside.
//
// Input: one row a line, fields split by tabs: id, path, lyrics, title. An id that reads as a
// whole number is stored as one, as another number as a real, else as text. A first line
// "#SONGS NEXT" sets the counts the file claims.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue.h"
#include "index_store.h"

namespace {

namespace fs = std::filesystem;

void Require(bool holds) {
    if (!holds) std::abort();
}

std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t at = text.find(by, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

void BindId(sqlite3_stmt* put, std::string_view id) {
    const std::string text(id);
    char* end = nullptr;
    const long long whole = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0') {
        sqlite3_bind_int64(put, 1, whole);
        return;
    }
    const double real = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0') {
        sqlite3_bind_double(put, 1, real);
        return;
    }
    sqlite3_bind_text(put, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Writes the rows as an index file of `library` would hold them, without the constraints the
// service's own tables have.
void WriteIndex(const std::string& file, const std::string& library, std::string_view text) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA synchronous = OFF;"
                 "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE songs(id, path, title, singer, genre, year, lyrics, size,"
                 " modified, device, inode, links, album);"
                 "INSERT INTO meta VALUES('format', 'tamboro-catalogue index 1');BEGIN;",
                 nullptr, nullptr, nullptr);
    auto lines = Split(text, '\n');
    std::string songs = std::to_string(lines.size()), next = "1";
    if (!lines.empty() && lines.front().starts_with('#')) {
        const auto counts = Split(lines.front().substr(1), ' ');
        songs = std::string(counts[0]);
        if (counts.size() > 1) next = std::string(counts[1]);
        lines.erase(lines.begin());
    }
    sqlite3_stmt* meta = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta VALUES(?, ?)", -1, &meta, nullptr);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"songs", songs},
                                     {"next", next},
                                     {"library", library}}) {
        sqlite3_bind_text(meta, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(meta, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(meta);
        sqlite3_reset(meta);
    }
    sqlite3_finalize(meta);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO songs VALUES(?, ?, ?, '', '', 0, ?, 1, 1, 1, 1, 1, '')", -1,
                       &put, nullptr);
    for (const auto line : lines) {
        const auto fields = Split(line, '\t');
        auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
        BindId(put, field(0));
        sqlite3_bind_text(put, 2, field(1).data(), static_cast<int>(field(1).size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 3, field(3).data(), static_cast<int>(field(3).size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 4, field(2).data(), static_cast<int>(field(2).size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

const std::string& Folder() {
    static const std::string folder = [] {
        // In memory where the system has it: every run writes and syncs a file or two.
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "fuzz-index-rows-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string library = Folder() + "/music", file = Folder() + "/index.sqlite";
    for (const char* end : {"", ".damaged", ".lock", "-journal", ".damaged-journal"}) {
        fs::remove(file + end);
    }
    WriteIndex(file, library, text);

    bool toldAside = false;
    catalogue::IndexStore store(file, library, [&](const std::string& line) {
        toldAside |= line.find(".damaged and made anew") != std::string::npos;
    });
    const auto kept = store.Load();
    if (toldAside) Require(!kept && fs::exists(file + ".damaged"));
    if (!kept) return 0;

    std::unordered_set<uint32_t> ids;
    for (const auto& r : kept->songs) {
        Require(r.id >= 1 && r.id <= catalogue::kMaxSongId && ids.insert(r.id).second);
        Require(r.id < kept->nextId);
        const std::string path = r.file.native();
        Require(path.starts_with(library + "/") &&
                catalogue::IsPlainRelativePath(std::string_view(path).substr(library.size() + 1)));
    }
    Require(kept->nextId <= catalogue::kMaxSongId + 1);
    const catalogue::Catalogue index(kept->songs);
    for (const auto& r : kept->songs) Require(index.Find(r.id) && index.Find(r.id)->id == r.id);
    return 0;
}
