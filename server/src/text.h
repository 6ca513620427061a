#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_basics.h"

namespace catalogue {

// Lower-cases ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic and full-width Latin
// letters in UTF-8 text; every other byte sequence (invalid UTF-8 included) is copied unchanged.
std::string FoldCase(std::string_view text);

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is, because the client
// sends a literal '%' unescaped. '+' is kept: the client never turns a space into '+'.
std::string PercentDecode(std::string_view text);

// Undoes exactly the client's escaping: %XX of a byte that cannot stand in a request target
// (control bytes, space, bytes from 0x7F, and "#<>\^`{|}) is decoded, any other '%' is text.
std::string WireDecode(std::string_view text);

// Escapes every byte outside A-Z a-z 0-9 - . _ ~ so the result is one valid path segment.
std::string PercentEncodeSegment(std::string_view text);

bool IsValidUtf8(std::string_view text);

// Length of the UTF-8 sequence starting at text[i], 0 when it is not valid there.
size_t Utf8Length(std::string_view text, size_t i);

// Lyrics as UTF-8: a text that is UTF-8 stays as it is (a byte-order mark dropped); otherwise it
// is read as GB18030 or UTF-8, whichever leaves fewer bytes undecoded (UTF-8 when they leave
// as many), and only those bytes become U+FFFD.
std::string LyricsToUtf8(std::string_view text);

// True when the text holds a character of the given script.
bool HasHan(std::string_view text);
bool HasKana(std::string_view text);
bool HasHangul(std::string_view text);
bool HasLatinLetter(std::string_view text);

// The value of `name` among "a=1&b=2" pairs, still escaped; false when absent.
bool QueryParam(std::string_view query, std::string_view name, std::string_view& value);

uint64_t Mix64(uint64_t x);
uint64_t HashBytes(std::string_view bytes);

}  // namespace catalogue
