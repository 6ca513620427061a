#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text operations the catalogue responses are parsed with. Texts are byte strings; Latin letters
// are the only ones whose case is ever folded.

// The pieces between occurrences of `delimiter`, in order, by exact byte comparison. Empty pieces
// count, the one after a delimiter at the very end included; the empty text gives no pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter);

// The text between the first `startMarker` and the next `endMarker` after it, both found ignoring
// the case of Latin letters; empty when either is missing.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);

// Position (from 0) of the first occurrence of `needle` in `haystack` ignoring the case of Latin
// letters, or npos.
size_t FindFolded(std::string_view haystack, std::string_view needle);

// `text` with every occurrence of `from` replaced by `to`, searching from the start.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// `text` as a search compares it: compatibility forms (full-width and half-width letters) as
// their plain ones, accents dropped, case folded; "Müller" and "ＭＵＬＬＥＲ" both give "muller".
std::string FoldedForSearch(std::string_view text);
// Whether `text` holds `words` once both are folded for search.
bool ContainsFolded(std::string_view text, std::string_view words);

// `text` cut to at most `maxChars` characters (never inside one), ending in "…" where cut.
std::string ShortenedText(std::string_view text, size_t maxChars);
