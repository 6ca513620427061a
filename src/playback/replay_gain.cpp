/*
 * Reads and writes the ReplayGain choice as three texts in the settings store, clamping the
 * untagged gain to kUntaggedRangeDb either way and handing each result to the player's settings
 * when they exist.
 */
#include "playback/replay_gain.h"

#include <QString>
#include <algorithm>
#include <array>
#include <utility>

#include "playback/settings_store.h"
#include "state/app_state.h"

namespace {

constexpr char kModeKey[] = "ReplayGain/mode";
constexpr char kUntaggedKey[] = "ReplayGain/untagged";
constexpr char kClipKey[] = "ReplayGain/preventClipping";

constexpr std::array<std::pair<ReplayGainMode, const char*>, 3> kModes = {
    {{ReplayGainMode::Off, "off"},
     {ReplayGainMode::Track, "track"},
     {ReplayGainMode::Album, "album"}}};

double WithinRange(double db) {
    return std::clamp(db, -ReplayGain::kUntaggedRangeDb, ReplayGain::kUntaggedRangeDb);
}

}  // namespace

void ReplayGain::Restore() {
    // Resetting first lets a missing or unknown mode text fall back to the default.
    current_ = {};
    const std::string mode = settings_.ReadText(kModeKey);
    for (const auto& [value, text] : kModes)
        if (mode == text) current_.mode = value;
    bool ok = false;
    const double untagged = QString::fromStdString(settings_.ReadText(kUntaggedKey)).toDouble(&ok);
    if (ok) current_.untaggedDb = WithinRange(untagged);
    // Only the exact text 假 turns clipping prevention off; a missing or other value keeps it on.
    current_.preventClipping = settings_.ReadText(kClipKey) != "假";
    if (state_.playerSettings) state_.playerSettings->setReplayGain(current_);
}

void ReplayGain::Set(ReplayGainSetting setting) {
    // The clamp comes before storing, so 20 dB is kept and written as 15.
    setting.untaggedDb = WithinRange(setting.untaggedDb);
    current_ = setting;
    if (state_.playerSettings) state_.playerSettings->setReplayGain(current_);
    for (const auto& [value, text] : kModes)
        if (value == current_.mode) settings_.WriteText(kModeKey, text);
    // Four significant digits: -7.25 is written as -7.25, and one third as 0.3333.
    settings_.WriteText(kUntaggedKey, QString::number(current_.untaggedDb, 'g', 4).toStdString());
    settings_.WriteText(kClipKey, current_.preventClipping ? "真" : "假");
}
