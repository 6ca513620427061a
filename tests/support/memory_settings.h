/*
 * Keeps settings in a std::map so a test can read back exactly what was written; every write
 * succeeds and replaces any earlier value.
 */
#pragma once

#include <map>
#include <string>

#include "playback/settings_store.h"

// Settings in memory, for tests that look at exactly what was written.
class MemorySettings : public SettingsStore {
  public:
    std::string ReadText(const std::string& key) override {
        const auto found = values.find(key);
        // A key never written reads as an empty string, indistinguishable from one written empty.
        return found == values.end() ? std::string() : found->second;
    }
    bool WriteText(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }
    std::string Location() const override { return "memory"; }
    bool Ignored() override { return false; }

    std::map<std::string, std::string> values;
};
