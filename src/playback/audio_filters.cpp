#include "playback/audio_filters.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::string Decibels(double db) {
    return QString::number(std::clamp(db, -2 * kEqualiserRangeDb, 2 * kEqualiserRangeDb), 'f', 2)
        .toStdString();
}

// The reported gain the song plays at: the album's or the track's as libmpv chooses among tags
// (album mode falls back to the track's), else the source's own fallback, which has no peak.
std::optional<double> ReportedDb(const ReportedGain& gain, bool album, bool preventClipping) {
    const bool albumGain = album && gain.albumDb;
    std::optional<double> db = albumGain ? gain.albumDb : gain.trackDb;
    const std::optional<double> peak = albumGain ? gain.albumPeak : gain.trackPeak;
    if (!db) return gain.fallbackDb;
    if (peak && preventClipping) db = std::min(*db, -20 * std::log10(*peak));
    return db;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SongGainOptions(const ReplayGainSetting& setting,
                                                                 const SongGain& song) {
    if (setting.mode == ReplayGainMode::Off)
        return {{"replaygain", "no"}, {"replaygain-fallback", Decibels(0)}};
    const bool album = setting.mode == ReplayGainMode::Album && song.inAlbumOrder;
    const std::optional<double> reported =
        ReportedDb(song.reported, album, setting.preventClipping);
    return {{"replaygain", album ? "album" : "track"},
            {"replaygain-fallback", Decibels(reported.value_or(setting.untaggedDb))}};
}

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
