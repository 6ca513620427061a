#pragma once

#include <array>
#include <string>
#include <vector>

#include "state/listening.h"

struct AppState;
class SettingsStore;

using EqualiserGains = std::array<double, kEqualiserBands.size()>;

struct EqualiserPreset {
    std::string name;
    EqualiserGains gainsDb;
};

// The presets every user has, in the order the window lists them.
const std::vector<EqualiserPreset>& BuiltInEqualiserPresets();

// The equaliser the user sets: on or off, the pre-amp, the ten bands, the presets by name (the
// built-in ones and the user's own, which set the bands and leave the pre-amp). Every change goes
// to the player at once and is kept in the settings store for the next start.
class Equaliser {
  public:
    Equaliser(AppState& state, SettingsStore& settings) : state_(state), settings_(settings) {}

    // Reads what was kept (values out of range brought within it) and hands it to the player.
    void Restore();

    const Equalisation& current() const { return current_; }
    // The preset the bands were last set from; empty once a band has been moved by hand.
    const std::string& presetName() const { return presetName_; }
    // The built-in presets, then the user's in the order saved.
    std::vector<std::string> PresetNames() const;
    bool IsUserPreset(const std::string& name) const;

    void SetOn(bool on);
    void SetPreamp(double db);
    void SetBand(size_t band, double db);
    // False for a name no preset has.
    bool ChoosePreset(const std::string& name);
    // Keeps the bands as they are now under `name` (surrounding blanks dropped), replacing a
    // preset of the user's of that name. False for an empty name, one with control characters, or
    // a built-in preset's name.
    bool SavePreset(const std::string& name);
    // False unless `name` is one of the user's presets.
    bool DeletePreset(const std::string& name);

  private:
    void Apply();
    void KeepPresets();

    AppState& state_;
    SettingsStore& settings_;
    Equalisation current_;
    std::string presetName_;
    std::vector<EqualiserPreset> userPresets_;
};
