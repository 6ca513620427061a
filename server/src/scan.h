#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"

namespace catalogue {

// Audio files under `root` (mp3, wma, wav, ogg, flac, m4a; any depth) with their tags and the
// ".lrc" file of the same base name beside each, sorted by path so song ids stay the same
// from one start to the next.
std::vector<SongRecord> ScanLibrary(const std::filesystem::path& root);

// Writes title, artist, genre and year into an audio file's tags; false when TagLib cannot.
bool WriteTags(const std::filesystem::path& file, const std::string& title,
               const std::string& artist, const std::string& genre, unsigned year);

}  // namespace catalogue
