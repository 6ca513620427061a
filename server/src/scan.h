#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"

namespace catalogue {

// Audio files under `root` (mp3, wma, wav, ogg, flac, m4a; any depth) with their tags and the
// ".lrc" file of the same base name beside each, sorted by path so song ids stay the same
// from one start to the next. Files (songs or lyrics) whose real path lies outside `root`, as
// links may point, are left out and added to `outside` when given.
std::vector<SongRecord> ScanLibrary(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path>* outside = nullptr);

// The real path of `file` (every link resolved) when it is a regular file inside the folder
// whose real path is `realRoot`; otherwise empty.
std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& file);

// Writes title, artist, genre and year into an audio file's tags; false when TagLib cannot.
bool WriteTags(const std::filesystem::path& file, const std::string& title,
               const std::string& artist, const std::string& genre, unsigned year);

}  // namespace catalogue
