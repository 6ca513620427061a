#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace catalogue {

// What one listing of folders found: audio files (mp3, wma, wav, ogg, flac, m4a) with the
// ".lrc" file of the same base name beside each, tags not read yet, and the folders walked.
struct Listing {
    std::vector<SongRecord> songs;
    std::vector<std::string> folders;
    // Songs or lyrics whose real path lies outside the library, as links may point.
    std::vector<std::string> outside;
};

// Lists the files of `folder` (and of every folder below it when `deep`), which lies in the
// library whose real path is `realRoot`. Links to folders are not followed; each folder is
// read once, and only links are resolved. `found(songs)` is called after each folder. Stops
// early once `stop` is set.
void ListFolder(const std::string& realRoot, const std::string& folder, bool deep, Listing& listing,
                const std::atomic<bool>* stop = nullptr,
                const std::function<void(size_t)>& found = nullptr);

// Reads the tags of the records on every core; a record without a title tag gets its file
// name without the extension. `progress(done)` is called from the calling thread now and then.
// Stops early once `stop` is set.
void ReadTags(std::vector<SongRecord*> records,
              const std::function<void(size_t)>& progress = nullptr,
              const std::atomic<bool>* stop = nullptr);

// Orders records by path, component by component.
void SortByPath(std::vector<SongRecord>& records);

// Audio files under `root` (any depth) with their tags and lyrics, sorted by path; the files
// leading outside the folder are left out and added to `outside` when given.
std::vector<SongRecord> ScanLibrary(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path>* outside = nullptr);

// The real path of `file` (every link resolved) when it is a regular file inside the folder
// whose real path is `realRoot`; otherwise empty.
std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& file);

// Whether `path` lies below `folder` (both spelled from the same root).
bool IsUnder(const std::string& path, const std::string& folder);

// What stat tells of a file (links followed); false when it is not a regular file.
bool StampOf(const std::string& file, FileStamp& stamp);

// Writes title, artist, genre, year, album and track into an audio file's tags; false when
// TagLib cannot.
bool WriteTags(const std::filesystem::path& file, const std::string& title,
               const std::string& artist, const std::string& genre, unsigned year,
               const std::string& album = {}, unsigned track = 0);

}  // namespace catalogue
