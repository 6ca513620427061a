#pragma once

#include <array>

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
