/*
 * Folds UTF-8 text for matching. FoldForSearch first lowers case with FoldCase and returns at once
 * when only ASCII remains; otherwise it walks the text one code point at a time. Each code point
 * is dropped (combining marks, sound marks with nothing to join), replaced through the Latin
 * table, the full-width and half-width rules or GreekBase, and then re-encoded by Append. The loop
 * remembers where the last written character starts and what it is, so a following voiced or
 * semi-voiced mark can rewrite that kana in place through Voiced.
 */
#include "search_fold.h"

#include <cstdint>

#include "text.h"

namespace catalogue {
namespace {

// The base letters of U+00C0 to U+017F: '-' keeps the character, '*' is a pair of letters.
constexpr std::string_view kLatinBase =
    "aaaaaa*ceeeeiiii"
    "dnooooo-ouuuuy**"
    "aaaaaa*ceeeeiiii"
    "dnooooo-ouuuuy*y"
    "aaaaaaccccccccdd"
    "ddeeeeeeeeeegggg"
    "gggghhhhiiiiiiii"
    "ii**jjkkklllllll"
    "lllnnnnnnnnnoooo"
    "oo**rrrrrrssssss"
    "ssttttttuuuuuuuu"
    "uuuuwwyyyzzzzzzs";

// Called only for characters whose kLatinBase entry is '*', so every code point not listed falls
// to the default pair.
std::string_view LatinPair(char32_t c) {
    switch (c) {
        case 0xC6:
        case 0xE6:
            return "ae";
        case 0xDE:
        case 0xFE:
            return "th";
        case 0xDF:
            return "ss";
        case 0x132:
        case 0x133:
            return "ij";
        default:
            return "oe";  // U+0152, U+0153
    }
}

// Full-width forms of U+FF61 to U+FF9D.
constexpr char16_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};

// Greek letters with tonos or dialytika, lower case from U+0386 and from U+03AC.
char32_t GreekBase(char32_t c) {
    // Any code point not listed comes back unchanged, so FoldForSearch can pass every remaining
    // character through here.
    switch (c) {
        case 0x386:
        case 0x3AC:
            return 0x3B1;
        case 0x388:
        case 0x3AD:
            return 0x3B5;
        case 0x389:
        case 0x3AE:
            return 0x3B7;
        case 0x38A:
        case 0x390:
        case 0x3AF:
        case 0x3CA:
            return 0x3B9;
        case 0x38C:
        case 0x3CC:
            return 0x3BF;
        case 0x38E:
        case 0x3B0:
        case 0x3CB:
        case 0x3CD:
            return 0x3C5;
        case 0x38F:
        case 0x3CE:
            return 0x3C9;
        case 0x3C2:
            return 0x3C3;  // final sigma
        case 0x451:
            return 0x435;  // ё
        default:
            return c;
    }
}

// The kana `k` with a voiced (step 1) or semi-voiced (step 2) mark, 0 when it takes none.
char32_t Voiced(char32_t k, int step) {
    // Example: katakana U+30AB minus 0x60 is U+304B, which is odd and in range, so step 1 gives
    // U+30AC; the result keeps the script of `k`.
    const char32_t base = k >= 0x30A0 ? k - 0x60 : k;  // katakana to hiragana
    bool takes = false;
    if (step == 1) {
        takes = (base >= 0x304B && base <= 0x3061 && (base & 1)) || base == 0x3064 ||
                base == 0x3066 || base == 0x3068;
        if (k == 0x30A6) return 0x30F4;
    }
    // This row test applies for both steps: U+306F takes step 1 to U+3070 and step 2 to U+3071. A
    // `k` of 0, the caller's "no kana", matches nothing and yields 0.
    if (base >= 0x306F && base <= 0x307B && (base - 0x306F) % 3 == 0) takes = true;
    return takes ? k + static_cast<char32_t>(step) : 0;
}

// Takes 5, 4 or 3 payload bits from the lead byte by length, then 6 from each continuation byte.
// The bytes are not checked, so `len` must come from Utf8Length. Example: C3 A9 gives 3 << 6 |
// 0x29 = U+00E9.
char32_t Decode(std::string_view text, size_t i, size_t len) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t cp = len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    for (size_t k = 1; k < len; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
}

// Writes `c` as UTF-8 in one to four bytes, chosen by the thresholds 0x80, 0x800 and 0x10000.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string FoldForSearch(std::string_view text) {
    std::string lower = FoldCase(text);
    bool ascii = true;
    // Fast path: text that is all ASCII after case folding needs none of the folds below.
    for (const char c : lower) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return lower;

    std::string out;
    out.reserve(lower.size());
    size_t lastAt = 0;  // where the last character written starts
    char32_t last = 0;  // and what it is
    for (size_t i = 0; i < lower.size();) {
        const size_t len = Utf8Length(lower, i);
        // A length of at most 1 covers plain ASCII and invalid bytes; both are copied one byte at
        // a time and leave nothing for a mark to join.
        if (len <= 1) {
            out.push_back(lower[i]);
            last = 0;
            ++i;
            continue;
        }
        char32_t c = Decode(lower, i, len);
        i += len;
        const bool voicedMark = c == 0xFF9E || c == 0x3099;
        if (voicedMark || c == 0xFF9F || c == 0x309A) {
            if (const char32_t joined = Voiced(last, voicedMark ? 1 : 2); joined != 0) {
                // Example: カ is written at lastAt and a combining U+3099 follows. Voiced gives
                // U+30AC, so the written カ is cut off and ガ takes its place. `last` is cleared so
                // a second mark cannot join again.
                out.resize(lastAt);
                Append(out, joined);
                last = 0;
            }
            continue;  // a mark without a kana to join is dropped, like other marks
        }
        if (c >= 0x300 && c <= 0x36F) continue;  // combining marks of decomposed text
        lastAt = out.size();
        // Entries marked '-' fall through to GreekBase, which returns them unchanged.
        if (c >= 0xC0 && c <= 0x17F && kLatinBase[c - 0xC0] != '-') {
            const char base = kLatinBase[c - 0xC0];
            out.append(base == '*' ? LatinPair(c) : std::string_view(&base, 1));
            last = 0;
            continue;
        }
        if (c >= 0xFF01 && c <= 0xFF5E) {
            // Example: full-width U+FF21 minus 0xFEE0 is 0x41 'A', which is then lowered to 'a'.
            c -= 0xFEE0;
            if (c >= 'A' && c <= 'Z') c += 0x20;
        } else if (c == 0x3000) {
            c = ' ';
        } else if (c >= 0xFF61 && c <= 0xFF9D) {
            c = kHalfWidthKana[c - 0xFF61];
        } else {
            c = GreekBase(c);
        }
        Append(out, c);
        // `last` is kept only for characters written here, so a half-width kana mapped through the
        // table can take the mark that follows it.
        last = c;
    }
    return out;
}

}  // namespace catalogue
