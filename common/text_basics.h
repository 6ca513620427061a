#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers the program and the catalogue service share.

// `text` without the ASCII white space (space, tab, CR, LF, VT, FF) at either end.
std::string_view Trim(std::string_view text);

// A plain non-negative decimal number of at most `maxDigits` digits, without sign, spaces or a
// leading '+'; nothing for anything else.
std::optional<uint64_t> ParseDecimal(std::string_view text, size_t maxDigits);
// The same for at most 9 digits; `value` is left alone when the text is no such number.
bool ParseDecimal(std::string_view text, uint32_t& value);

// The lower-case extension of the last segment of a path, without its dot; empty when the name
// has none.
std::string ExtensionOf(std::string_view path);
