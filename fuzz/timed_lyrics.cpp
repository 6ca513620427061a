// The timed-lyrics reader every source's lyrics go through: a local .lrc file, a Subsonic
// server's answer, the catalogue's lyrics file. Besides not crashing: no line is longer than the
// cap, there are no more lines than the cap, timed lines come in the order they are sung and
// never before the start, and a stamp written for a line's start reads back as that start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/timed_lyrics.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TimedLyrics lyrics = ReadTimedLyrics(text);
    Require(lyrics.lines.size() <= kMaxLyricsLines);
    for (const TimedLine& line : lyrics.lines) {
        Require(line.text.size() <= kMaxLyricsLineBytes);
        Require(line.start >= 0);
        if (!lyrics.timed) Require(line.start == 0);
    }
    Require(
        std::is_sorted(lyrics.lines.begin(), lyrics.lines.end(),
                       [](const TimedLine& a, const TimedLine& b) { return a.start < b.start; }));
    for (const TimedLine& line : lyrics.lines) {
        const auto stamp = LyricsStamp(line.start * 1000);
        Require(stamp.has_value());
        const TimedLyrics again = ReadTimedLyrics(*stamp + "x");
        Require(again.timed && again.lines.size() == 1);
        // A stamp keeps hundredths: the start read back lies within one of them.
        Require(again.lines[0].start <= line.start && line.start - again.lines[0].start < 0.011);
    }
    return 0;
}
