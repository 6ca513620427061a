#pragma once

// Which script a character belongs to, as the charts group songs by language. The program and
// the catalogue service both ask these, so that a song lands on the same chart on either.

// Han ideographs: the unified block, extensions A and B (names written with rare characters) and
// the compatibility ideographs.
bool IsHan(char32_t c);
// Hiragana and katakana.
bool IsKana(char32_t c);
// Hangul syllables and jamo.
bool IsHangul(char32_t c);
// Basic Latin letters and the letters of Latin-1 and Latin Extended-A/B; × and ÷ are signs.
bool IsLatinLetter(char32_t c);
