/*
 * Parses LRC text into sorted timed lines and writes single stamps back. ReadTimedLyrics goes line
 * by line: ReadHeader takes header lines and keeps the offset, ReadStamp (built on Digits) peels
 * stamps off each other line, and Cut bounds its text. Cleaning, the offset and sorting are
 * applied only after the whole text is read, so an offset header anywhere applies to every stamp.
 */
#include "catalogue/timed_lyrics.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The most minutes a stamp may name (69 days); more is no stamp. An offset is at most 7 digits
// of milliseconds.
constexpr size_t kMinuteDigits = 5;
// 99999 minutes plus 59 999 ms, the latest stamp five minute digits can write.
constexpr long long kMaxStampMs = 99999LL * 60 * 1000 + 59999;
constexpr size_t kOffsetDigits = 7;
// Names are compared without regard to case; a bracketed line with any other name, such as
// "[00:12]", is not a header.
constexpr std::array<std::string_view, 9> kHeaders = {"ti",     "ar",     "al", "au", "by",
                                                      "length", "offset", "re", "ve"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written by `fewest` to `most` digits at `at`, which moves past them; none when the
// digits there are fewer or more.
std::optional<long long> Digits(std::string_view s, size_t& at, size_t fewest, size_t most) {
    size_t n = 0;
    long long value = 0;
    // A run longer than `most` fails at once rather than being cut, so "123" read with most = 2 is
    // no number, and `at` stays put.
    while (at + n < s.size() && IsDigit(s[at + n])) {
        if (++n > most) return std::nullopt;
        value = value * 10 + (s[at + n - 1] - '0');
    }
    if (n < fewest) return std::nullopt;
    at += n;
    return value;
}

// The stamp "[m:ss]", "[m:ss.f]" … "[m:ss.fff]" (or with ':' before the fraction) at `at`, in
// milliseconds; `at` moves past it.
std::optional<long long> ReadStamp(std::string_view line, size_t& at) {
    size_t p = at;
    if (p >= line.size() || line[p++] != '[') return std::nullopt;
    const auto minutes = Digits(line, p, 1, kMinuteDigits);
    if (!minutes || p >= line.size() || line[p++] != ':') return std::nullopt;
    const auto seconds = Digits(line, p, 1, 2);
    if (!seconds || *seconds >= 60) return std::nullopt;
    long long ms = (*minutes * 60 + *seconds) * 1000;
    if (p < line.size() && (line[p] == '.' || line[p] == ':')) {
        const size_t from = ++p;
        const auto fraction = Digits(line, p, 1, 3);
        if (!fraction) return std::nullopt;
        long long scaled = *fraction;
        // The fraction is scaled by its digit count: ".5" gives 500, ".05" 50 and ".123" 123, so
        // "[01:02.5]" is 62 500 ms.
        for (size_t d = p - from; d < 3; ++d) scaled *= 10;
        ms += scaled;
    }
    if (p >= line.size() || line[p++] != ']') return std::nullopt;
    // `at` moves only when the whole stamp is read, so a failed stamp leaves the rest of the line
    // as text.
    at = p;
    return ms;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
    });
}

// A header line "[name:value]" of a name LRC defines; an offset is read into `offsetMs`.
bool ReadHeader(std::string_view line, long long& offsetMs) {
    const size_t colon = line.find(':');
    if (line.size() < 3 || line.front() != '[' || line.back() != ']' ||
        colon == std::string_view::npos)
        return false;
    const std::string_view name = line.substr(1, colon - 1);
    if (std::none_of(kHeaders.begin(), kHeaders.end(),
                     [name](std::string_view h) { return SameLetters(name, h); }))
        return false;
    if (!SameLetters(name, "offset")) return true;
    std::string_view value = line.substr(colon + 1, line.size() - colon - 2);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    const bool negative = !value.empty() && value.front() == '-';
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
    size_t at = 0;
    const auto ms = Digits(value, at, 1, kOffsetDigits);
    // The value must be digits alone once spaces and a sign are trimmed; otherwise the line is
    // still taken as a header, but the offset keeps its earlier value.
    if (ms && at == value.size()) offsetMs = negative ? -*ms : *ms;
    return true;
}

// At most kMaxLyricsLineBytes of `text`, cut before a whole UTF-8 character.
std::string Cut(std::string_view text) {
    if (text.size() <= kMaxLyricsLineBytes) return std::string(text);
    size_t n = kMaxLyricsLineBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

struct Entry {
    long long ms;
    bool stamped;
    std::string text;
};

}  // namespace

TimedLyrics ReadTimedLyrics(std::string_view text) {
    text = text.substr(0, kMaxLyricsBytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Entry> entries;
    long long offsetMs = 0;
    long long lastMs = 0;
    bool timed = false;
    // `<=` lets the text after the last newline count as a line; an empty text gives one blank
    // line, which is trimmed later.
    for (size_t pos = 0; pos <= text.size() && entries.size() < kMaxLyricsLines;) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (ReadHeader(line, offsetMs)) continue;
        std::vector<long long> stamps;
        size_t at = 0;
        while (const auto ms = ReadStamp(line, at)) stamps.push_back(*ms);
        const std::string shown = Cut(line.substr(at));
        if (stamps.empty()) {
            // An unstamped line takes the first stamp of the last stamped line before it (0 before
            // any), so the stable sort keeps it after that line.
            entries.push_back({lastMs, false, shown});
            continue;
        }
        timed = true;
        lastMs = stamps.front();
        for (long long ms : stamps)
            if (entries.size() < kMaxLyricsLines) entries.push_back({ms, true, shown});
    }
    const auto blank = [](const Entry& e) { return !e.stamped && e.text.empty(); };
    if (timed) {
        std::erase_if(entries, blank);
        // The offset is subtracted: with "[offset:+500]" a stamp of 10 000 ms becomes 9 500, and
        // the results are held within 0 … kMaxStampMs.
        for (Entry& e : entries) e.ms = std::clamp(e.ms - offsetMs, 0LL, kMaxStampMs);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    } else {
        while (!entries.empty() && blank(entries.back())) entries.pop_back();
        // Untimed lyrics lose blank lines only at both ends; the inner ones part verses.
        entries.erase(entries.begin(), std::find_if_not(entries.begin(), entries.end(), blank));
    }
    TimedLyrics lyrics;
    lyrics.timed = timed;
    for (Entry& e : entries)
        lyrics.lines.push_back({timed ? static_cast<double>(e.ms) / 1000 : 0.0, std::move(e.text)});
    return lyrics;
}

std::optional<std::string> LyricsStamp(double ms) {
    // Written as a negation so that a NaN fails the test too.
    if (!(ms >= 0 && ms < static_cast<double>(kMaxStampMs + 1))) return std::nullopt;
    const auto centis = static_cast<long long>(ms / 10);
    char text[32];
    // Truncates to hundredths, so 62 500 ms gives "[01:02.50]"; minutes past 99 print with more
    // digits.
    std::snprintf(text, sizeof text, "[%02lld:%02lld.%02lld]", centis / 6000, centis / 100 % 60,
                  centis % 100);
    return std::string(text);
}
