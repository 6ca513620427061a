#include "catalogue/text.h"

#include <algorithm>
#include <functional>

namespace {

constexpr unsigned char FoldLatin(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

struct FoldedHash {
    size_t operator()(char c) const { return FoldLatin(static_cast<unsigned char>(c)); }
};
struct FoldedEqual {
    bool operator()(char a, char b) const {
        return FoldLatin(static_cast<unsigned char>(a)) == FoldLatin(static_cast<unsigned char>(b));
    }
};

}  // namespace

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t hit; (hit = text.find(delimiter, start)) != std::string_view::npos;
         start = hit + delimiter.size()) {
        pieces.emplace_back(text.substr(start, hit - start));
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

size_t FindFolded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return 0;
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end(), FoldedHash{},
                                                      FoldedEqual{});
    const auto hit = std::search(haystack.begin(), haystack.end(), searcher);
    return hit == haystack.end() ? std::string_view::npos
                                 : static_cast<size_t>(hit - haystack.begin());
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
    const size_t start = FindFolded(text, startMarker);
    if (start == std::string_view::npos) return {};
    const std::string_view rest = text.substr(start + startMarker.size());
    const size_t end = FindFolded(rest, endMarker);
    if (end == std::string_view::npos) return {};
    return std::string(rest.substr(0, end));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
         start = hit + from.size()) {
        out.append(text.substr(start, hit - start)).append(to);
    }
    out.append(text.substr(start));
    return out;
}
