#pragma once

#include <string>

// The two persisted play settings, as texts under fixed keys.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The empty text when the value is missing or unreadable.
    virtual std::string ReadText(const std::string& key) = 0;
    // False when the value could not be stored (the file unwritable, say).
    virtual bool WriteText(const std::string& key, const std::string& value) = 0;
    // Where the values are kept, as the user would look for it.
    virtual std::string Location() const = 0;
};

// $XDG_CONFIG_HOME/Zendrik.ini
class IniSettingsStore : public SettingsStore {
  public:
    std::string ReadText(const std::string& key) override;
    bool WriteText(const std::string& key, const std::string& value) override;
    std::string Location() const override;
};
