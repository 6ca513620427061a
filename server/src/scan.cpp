#include "scan.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace catalogue {
namespace {

constexpr std::array<std::string_view, 6> kAudioExtensions = {".mp3", ".wma",  ".wav",
                                                              ".ogg", ".flac", ".m4a"};

std::string Lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return text;
}

bool IsAudio(const std::filesystem::path& file) {
    const auto ext = Lower(file.extension().string());
    return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) !=
           kAudioExtensions.end();
}

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

std::filesystem::path LyricsBeside(const std::filesystem::path& realRoot,
                                   const std::filesystem::path& file,
                                   std::vector<std::filesystem::path>* outside) {
    for (const char* ext : {".lrc", ".LRC", ".Lrc"}) {
        auto candidate = file;
        candidate.replace_extension(ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        if (!RealPathInside(realRoot, candidate).empty()) return candidate;
        if (outside != nullptr) outside->push_back(candidate);
    }
    return {};
}

}  // namespace

std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& file) {
    std::error_code ec;
    if (realRoot.empty() || file.empty()) return {};
    auto real = std::filesystem::canonical(file, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) return {};
    const auto [rootEnd, fileAt] =
        std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
    if (rootEnd != realRoot.end() || fileAt == real.end()) return {};
    return real;
}

std::vector<SongRecord> ScanLibrary(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path>* outside) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    const auto realRoot = std::filesystem::canonical(root, ec);
    std::filesystem::recursive_directory_iterator it(
        root, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !IsAudio(it->path())) continue;
        if (!RealPathInside(realRoot, it->path()).empty()) {
            files.push_back(it->path());
        } else if (outside != nullptr) {
            outside->push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());

    std::vector<SongRecord> records;
    records.reserve(files.size());
    for (auto& file : files) {
        SongRecord r;
        TagLib::FileRef ref(file.c_str(), false);
        if (!ref.isNull() && ref.tag() != nullptr) {
            const TagLib::Tag* tag = ref.tag();
            r.title = Utf8(tag->title());
            r.singer = Utf8(tag->artist());
            r.genre = Utf8(tag->genre());
            r.year = static_cast<int>(tag->year());
        }
        if (r.title.empty()) r.title = file.stem().string();
        r.lyrics = LyricsBeside(realRoot, file, outside);
        r.file = std::move(file);
        records.push_back(std::move(r));
    }
    return records;
}

bool WriteTags(const std::filesystem::path& file, const std::string& title,
               const std::string& artist, const std::string& genre, unsigned year) {
    TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull() || ref.tag() == nullptr) return false;
    TagLib::Tag* tag = ref.tag();
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    tag->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    tag->setGenre(TagLib::String(genre, TagLib::String::UTF8));
    tag->setYear(year);
    return ref.save();
}

}  // namespace catalogue
