/*
 * Byte-level text helpers: UTF-8 decoding and encoding, case folding, percent escapes, lyrics
 * charset repair, script tests, hashing and query lookup. DecodeUtf8 is the one validator behind
 * FoldCase, Utf8Length, IsValidUtf8, AnyCodePoint and MarkedUtf8, so all of them reject the same
 * sequences: overlong forms, surrogates and code points above U+10FFFF. PercentDecode and
 * WireDecode share DecodeEscapes and differ only in which escaped bytes they turn back.
 * LyricsToUtf8 keeps valid UTF-8 and otherwise makes both a GB18030 and a UTF-8 reading, keeping
 * the one with fewer replaced bytes.
 */
#include "text.h"

#include <iconv.h>

#include "common/scripts.h"

#include <cstddef>

namespace catalogue {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // The lead byte gives the length, its payload bits and the smallest code point that length may
    // carry; a continuation byte (10xxxxxx) or a byte from 0xF8 as first byte gives 0.
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 builds cp 0 with length 2, below 0x80, so it gives 0; ED
    // A0 80 builds U+D800, a surrogate, and gives 0 too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Writes the shortest UTF-8 form of cp; its one caller passes code points DecodeUtf8 produced, as
// LowerCodePoint mapped them.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Range arithmetic instead of a table: Latin-1 À..Þ add 0x20 but × (0xD7) stays; Ÿ (0x178) goes to
// ÿ (0xFF); where Latin Extended-A puts capitals at even code points c | 1 gives the small one (Ā
// 0x100 becomes 0x101), and in 0x139..0x148 and 0x179..0x17E capitals are odd, so 0x139 becomes
// 0x13A. 0x130 is left alone, and Greek skips 0x3A2, which is unassigned.
char32_t LowerCodePoint(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137 && c != 0x130) return c | 1;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

// Invalid bytes are stepped over one at a time, so a stray byte neither matches nor hides the
// characters after it.
template <typename Pred>
bool AnyCodePoint(std::string_view text, Pred pred) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            ++i;
            continue;
        }
        if (pred(cp)) return true;
        i += len;
    }
    return false;
}

// -1 marks a byte that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ASCII takes a fast path without decoding; a byte that starts no valid sequence is copied alone
// and the scan resumes at the very next byte, so invalid input comes out byte for byte.
std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
            ++i;
            continue;
        }
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        AppendUtf8(out, LowerCodePoint(cp));
        i += len;
    }
    return out;
}

namespace {

// Decodes the %XX escapes whose byte `decodes` accepts; every other byte stays as it is.
template <class Accept>
std::string DecodeEscapes(std::string_view text, Accept decodes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%': in "ab%4" or with a trailing '%' the test
        // fails and the '%' is copied as text. When `decodes` refuses the byte, only the '%' is
        // copied here and its two digits follow as plain text on the next steps.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            const auto c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (decodes(static_cast<unsigned char>(c))) {
                out.push_back(c);
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    // Every byte is accepted, so %25 becomes '%' and %2F becomes '/'.
    return DecodeEscapes(text, [](unsigned char) { return true; });
}

std::string WireDecode(std::string_view text) {
    // Examples: %20 becomes a space and %E4 the byte 0xE4, while %41, %7E and %25 stay as they
    // are, three characters each.
    return DecodeEscapes(text, [](unsigned char c) {
        return c <= 0x20 || c >= 0x7F ||
               std::string_view("\"#<>\\^`{|}").find(static_cast<char>(c)) !=
                   std::string_view::npos;
    });
}

// Hex digits are upper case: a space gives %20, '/' gives %2F, and each byte of a UTF-8 character
// is escaped alone, so é (C3 A9) gives %C3%A9.
std::string PercentEncodeSegment(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

size_t Utf8Length(std::string_view text, size_t i) {
    char32_t cp;
    return DecodeUtf8(text, i, cp);
}

bool IsValidUtf8(std::string_view text) {
    // Empty text counts as valid.
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

namespace {

// The UTF-8 form of U+FFFD, written once for each byte that cannot be read.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// `text` read as UTF-8, each byte that starts no valid sequence replaced; `marks` counts them.
std::string MarkedUtf8(std::string_view text, size_t& marks) {
    // `marks` is added to, never reset, so the caller must start it at zero.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8Length(text, i);
        if (len == 0) {
            out.append(kReplacement);
            ++marks;
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

// `text` read as GB18030, each byte iconv cannot decode replaced; `marks` counts them.
std::string MarkedGb18030(std::string_view text, size_t& marks) {
    // When iconv has no GB18030 converter every byte counts as a mark; since the UTF-8 reading
    // never marks more bytes than the text has and ties go to UTF-8, the GB18030 reading is then
    // never chosen.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        marks = text.size();
        return std::string(text);
    }
    std::string in(text);
    // A GB18030 character of n bytes is at most n + 1 bytes of UTF-8; a replacement is 3.
    std::string out(in.size() * 3 + 16, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    while (fromLeft > 0) {
        if (iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1)) break;
        // EILSEQ or a character cut off at the end: mark one byte and go on after it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        to = std::copy(kReplacement.begin(), kReplacement.end(), to);
        toLeft -= kReplacement.size();
        ++from;
        --fromLeft;
        ++marks;
    }
    iconv_close(cd);
    // Drops the unused tail of the buffer.
    out.resize(out.size() - toLeft);
    return out;
}

}  // namespace

// Both readings are made in full and only their mark counts are compared.
std::string LyricsToUtf8(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (IsValidUtf8(text)) return std::string(text);
    size_t utf8Marks = 0, gbMarks = 0;
    std::string gb = MarkedGb18030(text, gbMarks);
    std::string utf8 = MarkedUtf8(text, utf8Marks);
    return gbMarks < utf8Marks ? gb : utf8;
}

// These tests look at decoded code points only, skipping invalid bytes, and use the script
// predicates of common/scripts.h.
bool HasHan(std::string_view text) {
    return AnyCodePoint(text, IsHan);
}

bool HasKana(std::string_view text) {
    return AnyCodePoint(text, IsKana);
}

bool HasHangul(std::string_view text) {
    return AnyCodePoint(text, IsHangul);
}

bool HasLatinLetter(std::string_view text) {
    return AnyCodePoint(text, IsLatinLetter);
}

uint64_t Mix64(uint64_t x) {
    // Adds a constant, then alternates xor-shifts and multiplications, so that inputs differing in
    // one bit give widely different results.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t HashBytes(std::string_view bytes) {
    // FNV-1a over the bytes, then Mix64 to spread the result; empty input hashes the starting
    // value alone.
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return Mix64(h);
}

// Names are compared exactly and before any decoding, and the first match wins: "a=1&a=2" gives
// "1". A pair without '=' never matches, an empty pair from "&&" is passed over, and "a=" gives
// true with an empty value.
bool QueryParam(std::string_view query, std::string_view name, std::string_view& value) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            value = pair.substr(eq + 1);
            return true;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return false;
}

}  // namespace catalogue
