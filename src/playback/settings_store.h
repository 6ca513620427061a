#pragma once

#include <QSettings>
#include <memory>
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
    // True when the file is too large to be a settings file: it is neither read nor written.
    virtual bool Ignored() = 0;
};

// $XDG_CONFIG_HOME/Zendrik.ini, read once, at the first use: every later read comes from memory.
class IniSettingsStore : public SettingsStore {
  public:
    // Larger files are not parsed: parsing them would hold the window for seconds.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    std::string ReadText(const std::string& key) override;
    bool WriteText(const std::string& key, const std::string& value) override;
    std::string Location() const override;
    bool Ignored() override;

  private:
    // The opened file; null when it is ignored.
    QSettings* Store();

    bool opened_ = false;
    std::unique_ptr<QSettings> store_;
};
