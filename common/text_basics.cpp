/*
 * Byte-level helpers for ASCII text: trimming, digit-only number parsing and extension extraction,
 * with no locale involved.
 */
#include "common/text_basics.h"

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<uint64_t> ParseDecimal(std::string_view text, size_t maxDigits) {
    // The 19-digit cap keeps the sum in range: nineteen nines is below 2^64, about 1.8e19.
    if (text.empty() || text.size() > maxDigits || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

bool ParseDecimal(std::string_view text, uint32_t& value) {
    // Nine digits top out at 999,999,999, which fits uint32_t, so the cast cannot wrap.
    const std::optional<uint64_t> v = ParseDecimal(text, 9);
    if (v) value = static_cast<uint32_t>(*v);
    return v.has_value();
}

std::string ExtensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last path segment is searched, so "dir.v/file" has no extension, while "A.TAR.GZ"
    // gives "gz".
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}
