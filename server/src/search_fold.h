#pragma once

#include <string>
#include <string_view>

namespace catalogue {

// Folds text for searching: case as FoldCase does, then the marks of Latin, Greek and Cyrillic
// letters dropped ("Müller" → "muller", "Café" → "cafe", "ß" → "ss"), full-width ASCII made
// ASCII and half-width katakana full-width (a half-width voiced mark joins its kana), so that
// what people type finds the way a tag spells it. Invalid UTF-8 is copied unchanged.
std::string FoldForSearch(std::string_view text);

}  // namespace catalogue
