/*
 * Keeps the current equalisation and the user's named presets, loading both from settings in
 * Restore and writing them back after each change. Setters clamp the value, update current_ and
 * call Apply, which hands current_ to the player settings when present and rewrites the four
 * current keys; changes to the preset list go through KeepPresets. presetName_ names the preset
 * the band gains match, and it is cleared once a band is moved by hand.
 */
#include "playback/equaliser.h"

#include <QString>
#include <QStringList>
#include <algorithm>

#include "playback/settings_store.h"
#include "state/app_state.h"

namespace {

constexpr char kOnKey[] = "Equaliser/on";
constexpr char kPreampKey[] = "Equaliser/preamp";
constexpr char kGainsKey[] = "Equaliser/gains";
constexpr char kPresetKey[] = "Equaliser/preset";
// The user's presets, one a line: the name, a tab, the gains separated by commas.
constexpr char kPresetsKey[] = "Equaliser/presets";

// Each stored value, pre-amp or band, is held within plus or minus kEqualiserRangeDb.
double WithinRange(double db) {
    return std::clamp(db, -kEqualiserRangeDb, kEqualiserRangeDb);
}

// Four significant digits: 1.23456 is written as 1.235, so a reloaded value can differ slightly
// from the one in memory.
std::string Number(double db) {
    return QString::number(db, 'g', 4).toStdString();
}

std::string GainsText(const EqualiserGains& gains) {
    QStringList parts;
    for (double db : gains) parts << QString::fromStdString(Number(db));
    return parts.join(',').toStdString();
}

// Ten numbers separated by commas; anything else reads as nothing.
bool ReadGains(const QString& text, EqualiserGains& gains) {
    const QStringList parts = text.split(',');
    // An empty text splits into one part and fails here, as does "1,2,3".
    if (parts.size() != static_cast<qsizetype>(gains.size())) return false;
    EqualiserGains read{};
    for (size_t i = 0; i < read.size(); ++i) {
        bool ok = false;
        // Out-of-range numbers are clamped rather than refused; surrounding spaces are ignored.
        read[i] = WithinRange(parts[static_cast<qsizetype>(i)].trimmed().toDouble(&ok));
        if (!ok) return false;
    }
    // Written only after every part parses, so a bad text leaves the caller's gains as they were.
    gains = read;
    return true;
}

const EqualiserPreset* Find(const std::vector<EqualiserPreset>& presets, const std::string& name) {
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [&name](const EqualiserPreset& p) { return p.name == name; });
    return it == presets.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<EqualiserPreset>& BuiltInEqualiserPresets() {
    // 31 Hz to 16 kHz.
    static const std::vector<EqualiserPreset> presets = {
        {"平直", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},    {"摇滚", {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
        {"流行", {-1, 1, 3, 4, 3, 0, -1, -1, 1, 2}}, {"古典", {0, 0, 0, 0, 0, 0, -4, -4, -4, -6}},
        {"爵士", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},  {"人声", {-2, -3, -3, 1, 4, 4, 3, 1, 0, -2}},
        {"低音", {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}},    {"高音", {0, 0, 0, 0, 0, 1, 3, 5, 6, 7}},
    };
    return presets;
}

void Equaliser::Restore() {
    // Reset first, so each key that is missing or unreadable leaves its default.
    current_ = {};
    current_.on = settings_.ReadText(kOnKey) == "真";
    bool ok = false;
    const double preamp = QString::fromStdString(settings_.ReadText(kPreampKey)).toDouble(&ok);
    if (ok) current_.preampDb = WithinRange(preamp);
    // A failed read leaves the gains at the defaults just set.
    ReadGains(QString::fromStdString(settings_.ReadText(kGainsKey)), current_.gainsDb);
    userPresets_.clear();
    const QStringList lines =
        QString::fromStdString(settings_.ReadText(kPresetsKey)).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        EqualiserPreset preset{fields[0].toStdString(), {}};
        // Lines without exactly one tab, with bad gains, or with a name used by a built-in or an
        // earlier line are dropped.
        if (fields.size() == 2 && ReadGains(fields[1], preset.gainsDb) &&
            !Find(BuiltInEqualiserPresets(), preset.name) && !Find(userPresets_, preset.name))
            userPresets_.push_back(preset);
    }
    presetName_ = settings_.ReadText(kPresetKey);
    const EqualiserPreset* preset = Find(BuiltInEqualiserPresets(), presetName_);
    if (!preset) preset = Find(userPresets_, presetName_);
    // The stored name survives only if it names a preset whose gains equal the restored ones.
    if (!preset || preset->gainsDb != current_.gainsDb) presetName_.clear();
    // Restore hands the values to the player but writes nothing back.
    if (state_.playerSettings) state_.playerSettings->setEqualiser(current_);
}

std::vector<std::string> Equaliser::PresetNames() const {
    std::vector<std::string> names;
    for (const auto* list : {&BuiltInEqualiserPresets(), &userPresets_})
        for (const EqualiserPreset& preset : *list) names.push_back(preset.name);
    return names;
}

bool Equaliser::IsUserPreset(const std::string& name) const {
    return Find(userPresets_, name) != nullptr;
}

void Equaliser::SetOn(bool on) {
    current_.on = on;
    Apply();
}

void Equaliser::SetPreamp(double db) {
    // The preset name stays, since presets hold only band gains and not the pre-amp.
    current_.preampDb = WithinRange(db);
    Apply();
}

void Equaliser::SetBand(size_t band, double db) {
    if (band >= current_.gainsDb.size()) return;
    current_.gainsDb[band] = WithinRange(db);
    presetName_.clear();
    Apply();
}

bool Equaliser::ChoosePreset(const std::string& name) {
    const EqualiserPreset* preset = Find(BuiltInEqualiserPresets(), name);
    if (!preset) preset = Find(userPresets_, name);
    if (!preset) return false;
    // Only the band gains change; on/off and the pre-amp stay.
    current_.gainsDb = preset->gainsDb;
    presetName_ = name;
    Apply();
    return true;
}

bool Equaliser::SavePreset(const std::string& name) {
    const std::string trimmed = QString::fromStdString(name).trimmed().toStdString();
    // Bytes below 0x20 are refused, since tab and newline separate the stored fields; every byte
    // of a non-ASCII UTF-8 character is 0x80 or above and passes.
    const bool control = std::any_of(trimmed.begin(), trimmed.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (trimmed.empty() || control || Find(BuiltInEqualiserPresets(), trimmed)) return false;
    const EqualiserPreset preset{trimmed, current_.gainsDb};
    auto it = std::find_if(userPresets_.begin(), userPresets_.end(),
                           [&trimmed](const EqualiserPreset& p) { return p.name == trimmed; });
    // Saving under an existing user name replaces that preset in place and keeps its position.
    if (it == userPresets_.end())
        userPresets_.push_back(preset);
    else
        *it = preset;
    presetName_ = trimmed;
    KeepPresets();
    Apply();
    return true;
}

bool Equaliser::DeletePreset(const std::string& name) {
    const auto it = std::find_if(userPresets_.begin(), userPresets_.end(),
                                 [&name](const EqualiserPreset& p) { return p.name == name; });
    if (it == userPresets_.end()) return false;
    userPresets_.erase(it);
    if (presetName_ == name) presetName_.clear();
    KeepPresets();
    // No Apply here: the gains did not change, so only the preset name is rewritten.
    settings_.WriteText(kPresetKey, presetName_);
    return true;
}

void Equaliser::Apply() {
    if (state_.playerSettings) state_.playerSettings->setEqualiser(current_);
    settings_.WriteText(kOnKey, current_.on ? "真" : "假");
    settings_.WriteText(kPreampKey, Number(current_.preampDb));
    settings_.WriteText(kGainsKey, GainsText(current_.gainsDb));
    settings_.WriteText(kPresetKey, presetName_);
}

void Equaliser::KeepPresets() {
    std::string text;
    for (const EqualiserPreset& preset : userPresets_)
        text += preset.name + "\t" + GainsText(preset.gainsDb) + "\n";
    settings_.WriteText(kPresetsKey, text);
}
