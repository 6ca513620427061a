#pragma once

#include <string>

// The two persisted play settings, as texts under fixed keys.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The empty text when the value is missing or unreadable.
    virtual std::string ReadText(const std::string& key) = 0;
    virtual void WriteText(const std::string& key, const std::string& value) = 0;
};

// $XDG_CONFIG_HOME/Zendrik.ini
class IniSettingsStore : public SettingsStore {
  public:
    std::string ReadText(const std::string& key) override;
    void WriteText(const std::string& key, const std::string& value) override;
};
