#pragma once

#include <array>
#include <optional>

// How the player evens out the loudness of songs: from their ReplayGain tags (or R128 gains), the
// track's or the album's, with a gain of its own for songs that carry none.
enum class ReplayGainMode { Off, Track, Album };

struct ReplayGainSetting {
    ReplayGainMode mode = ReplayGainMode::Track;
    // Applied to songs without gain tags (and to every song while the mode is Off: nothing).
    double untaggedDb = 0;
    // Lowers a song's gain so that its tagged peak does not clip.
    bool preventClipping = true;

    bool operator==(const ReplayGainSetting&) const = default;
};

// The gains a song's source reports for it where the stream may carry no tags of its own (a
// server that has read the file's), in dB, with the peaks as linear amplitude (1 is full scale).
struct ReportedGain {
    std::optional<double> trackDb, albumDb, trackPeak, albumPeak;
    // For a song whose chosen gain is missing.
    std::optional<double> fallbackDb;

    bool operator==(const ReportedGain&) const = default;
};

// How one song is evened out, beside the setting: whether it plays as part of its album in order
// (album mode then takes the album's gain, else the track's), and what its source reports.
struct SongGain {
    bool inAlbumOrder = false;
    ReportedGain reported;

    bool operator==(const SongGain&) const = default;
};

// The equaliser's ten bands, in Hz.
inline constexpr std::array<int, 10> kEqualiserBands = {31,   62,   125,  250,  500,
                                                        1000, 2000, 4000, 8000, 16000};
// A band's gain and the pre-amp stay within this many dB either way.
inline constexpr double kEqualiserRangeDb = 12;

struct Equalisation {
    bool on = false;
    double preampDb = 0;
    std::array<double, kEqualiserBands.size()> gainsDb{};

    bool operator==(const Equalisation&) const = default;
};
