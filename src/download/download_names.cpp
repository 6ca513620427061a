#include "download/download_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/audio_types.h"

namespace {

// Audio types whose usual extension is longer than three bytes: cut, it would name no type.
bool IsLongAudioExtension(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word.size() > 3 && AudioTypeOf(word) != nullptr;
}

}  // namespace

std::string OfferedExtension(const std::string& source) {
    const size_t dot = source.rfind('.');
    const std::string tail = dot == std::string::npos ? source : source.substr(dot + 1);
    // The extension proper ends where a query or anything else not a letter or digit begins.
    const auto end = std::find_if(tail.begin(), tail.end(),
                                  [](unsigned char c) { return c >= 0x80 || !std::isalnum(c); });
    const std::string word(tail.begin(), end);
    if (IsLongAudioExtension(word)) return word;
    return tail.substr(0, 3);
}

std::string SafeFileName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos) safe = "_";
    return safe;
}
