#pragma once

#include "state/listening.h"

struct AppState;
class SettingsStore;

// The ReplayGain setting the user chose (track gain with clipping prevention until then), handed to
// the player and kept in the settings store for the next start.
class ReplayGain {
  public:
    // The untagged gain stays within this many dB either way.
    static constexpr double kUntaggedRangeDb = 15;

    ReplayGain(AppState& state, SettingsStore& settings) : state_(state), settings_(settings) {}

    // Reads what was kept (a value that cannot be read keeps its default) and hands it on.
    void Restore();
    const ReplayGainSetting& current() const { return current_; }
    void Set(ReplayGainSetting setting);

  private:
    AppState& state_;
    SettingsStore& settings_;
    ReplayGainSetting current_;
};
