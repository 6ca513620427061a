#include "playback/audio_filters.h"

#include <QString>
#include <algorithm>

namespace {

std::string Decibels(double db) {
    return QString::number(std::clamp(db, -2 * kEqualiserRangeDb, 2 * kEqualiserRangeDb), 'f', 2)
        .toStdString();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReplayGainOptions(
    const ReplayGainSetting& setting) {
    const char* mode = setting.mode == ReplayGainMode::Album   ? "album"
                       : setting.mode == ReplayGainMode::Track ? "track"
                                                               : "no";
    const double untagged = setting.mode == ReplayGainMode::Off ? 0 : setting.untaggedDb;
    return {{"replaygain", mode},
            {"replaygain-preamp", "0"},
            // libmpv's option allows clipping when set, whatever its manual says.
            {"replaygain-clip", setting.preventClipping ? "no" : "yes"},
            {"replaygain-fallback", Decibels(untagged)}};
}

std::string EqualiserEntries(const Equalisation& equalisation) {
    std::string entries;
    for (size_t i = 0; i < kEqualiserBands.size(); ++i) {
        const double db = equalisation.on ? equalisation.preampDb + equalisation.gainsDb[i] : 0;
        entries += (i ? ";" : "") + std::string("entry(") + std::to_string(kEqualiserBands[i]) +
                   "," + Decibels(db) + ")";
    }
    return entries;
}

// A 50 ms filter tells the lowest bands apart (31 Hz from 62 Hz within a few dB) and delays the
// sound by that much, less than the sound server's buffer.
std::string EqualiserFilter(const Equalisation& equalisation) {
    return "@" + std::string(kEqualiserLabel) + ":lavfi=[firequalizer=gain_entry='" +
           EqualiserEntries(equalisation) + "':delay=0.05]";
}
