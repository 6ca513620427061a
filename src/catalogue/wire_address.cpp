/*
 * Builds the wire form of an address byte by byte: each byte NeedsEncoding flags becomes "%" and
 * two upper-case hex digits, and every other byte is copied as given.
 */
#include "catalogue/wire_address.h"

#include <string_view>

namespace {

bool NeedsEncoding(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    return std::string_view("\"#<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string WireAddress(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEncoding(c)) {
            out += '%';
            // High nibble first: byte 0xE4 gives kHex[14] 'E' and then kHex[4] '4', so "%E4".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}
