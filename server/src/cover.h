#pragma once

#include <filesystem>
#include <string>

namespace catalogue {

// The largest picture an answer carries.
constexpr size_t kMaxCoverBytes = 16 << 20;

// The picture a song file holds (ID3v2, FLAC, MP4 or Vorbis comment), the front cover first;
// empty when it holds none.
std::string EmbeddedPicture(const std::filesystem::path& file);

}  // namespace catalogue
