/*
 * Byte-string helpers the catalogue responses are cut up with. Splitting, replacing and marker
 * search work on raw bytes, and FindFolded folds only ASCII letters, while FoldedForSearch and
 * ShortenedText decode UTF-8 through QString.
 */
#include "catalogue/text.h"

#include <QString>
#include <array>

namespace {

// Only ASCII A–Z are lowered; every other byte, each byte of a multi-byte UTF-8 character
// included, is returned as it is.
constexpr unsigned char FoldLatin(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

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
    // The tail after the last delimiter is always added: "a,,b," split on "," gives "a", "", "b",
    // "".
    pieces.emplace_back(text.substr(start));
    return pieces;
}

size_t FindFolded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > haystack.size()) return std::string_view::npos;
    // Boyer-Moore-Horspool on folded bytes with a plain table: responses are searched for late
    // markers at well over 1 GB/s, and markup full of near misses does not slow it to a crawl.
    const size_t m = needle.size();
    std::array<size_t, 256> shift;
    shift.fill(m);
    // Each needle byte but the last sets the jump for when it ends the window; letters get both
    // cases because the lookup uses the raw text byte. For "ab", 'a' and 'A' jump 1 and every
    // other byte jumps 2.
    for (size_t i = 0; i + 1 < m; ++i) {
        const unsigned char c = FoldLatin(static_cast<unsigned char>(needle[i]));
        shift[c] = m - 1 - i;
        if (c >= 'a' && c <= 'z') shift[c - 32] = m - 1 - i;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* pattern = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char last = FoldLatin(pattern[m - 1]);
    for (size_t at = 0; at + m <= haystack.size(); at += shift[text[at + m - 1]]) {
        if (FoldLatin(text[at + m - 1]) != last) continue;
        size_t i = 0;
        while (i + 1 < m && FoldLatin(text[at + i]) == FoldLatin(pattern[i])) ++i;
        if (i + 1 == m) return at;
    }
    return std::string_view::npos;
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
    const size_t start = FindFolded(text, startMarker);
    if (start == std::string_view::npos) return {};
    // The end marker is sought only after the start marker, so the two never overlap.
    const std::string_view rest = text.substr(start + startMarker.size());
    const size_t end = FindFolded(rest, endMarker);
    if (end == std::string_view::npos) return {};
    return std::string(rest.substr(0, end));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    // Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
         start = hit + from.size()) {
        out.append(text.substr(start, hit - start)).append(to);
    }
    out.append(text.substr(start));
    return out;
}

std::string FoldedForSearch(std::string_view text) {
    // NFKD maps compatibility forms to plain ones and splits accented letters into a base and
    // combining marks, which the loop then drops.
    const QString decomposed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                   .normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) plain += c;
    return plain.toCaseFolded().toStdString();
}

bool ContainsFolded(std::string_view text, std::string_view words) {
    // An empty `words` folds to the empty string, which every text contains.
    return FoldedForSearch(text).find(FoldedForSearch(words)) != std::string::npos;
}

std::string ShortenedText(std::string_view text, size_t maxChars) {
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (static_cast<size_t>(whole.size()) <= maxChars) return std::string(text);
    qsizetype cut = static_cast<qsizetype>(maxChars);
    // Sizes are QString's UTF-16 units; stepping back from a high surrogate keeps a surrogate pair
    // whole.
    if (cut > 0 && whole.at(cut - 1).isHighSurrogate()) --cut;
    return (whole.left(cut) + QChar(0x2026)).toStdString();
}
