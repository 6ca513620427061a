#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Timed lyrics (LRC): lines led by one or more "[mm:ss]", "[mm:ss.x]" … "[mm:ss.xxx]" stamps,
// and header lines such as "[ti:title]" or "[offset:+500]". Every source's lyrics text is read
// here, whatever it came from.

// Lyrics beyond this many bytes are left unread, from a file or from a server alike.
constexpr size_t kMaxLyricsBytes = 1 << 20;
// A line's text is cut at this many bytes, and the lines after this many are left out.
constexpr size_t kMaxLyricsLineBytes = 1000;
constexpr size_t kMaxLyricsLines = 5000;

struct TimedLine {
    double start;  // seconds, the offset applied; 0 for the lines of untimed lyrics
    std::string text;
};

struct TimedLyrics {
    // In the order they are sung: a line with several stamps comes once for each; a line
    // without a stamp follows the line before it.
    std::vector<TimedLine> lines;
    bool timed = false;  // at least one line had a stamp
};

// Reads `text` (at most kMaxLyricsBytes of it, UTF-8, LF or CRLF lines). A stamp that is out of
// range or malformed is no stamp: its line is shown as it is written. Header lines are read,
// not shown; blank lines without a stamp are kept only in untimed lyrics, where they part verses.
TimedLyrics ReadTimedLyrics(std::string_view text);

// The stamp "[mm:ss.xx]" for `ms` milliseconds; none when `ms` is not a time a stamp can hold.
std::optional<std::string> LyricsStamp(double ms);
