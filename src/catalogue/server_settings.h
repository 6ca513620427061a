#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/subsonic_ping.h"

class AccountSecrets;
class Dialogs;
class ServerDialogs;
class SettingsStore;

// 曲库来源 of the main menu: the user's music folder, or a Subsonic server with its user and
// secret, tested in the dialog, as the catalogue; remembered (the choice in Zendrik.ini, the
// secret in the keyring).
class ServerSettings {
  public:
    ServerSettings(SettingsStore& settings, AccountSecrets& secrets, ServerDialogs& serverDialogs,
                   Dialogs& dialogs)
        : settings_(settings),
          secrets_(secrets),
          serverDialogs_(serverDialogs),
          dialogs_(dialogs) {}

    void OpenServerSettings();
    // Runs once a choice has been confirmed and remembered: the catalogue is to change to it.
    std::function<void()> onChosen;

  private:
    void Test(const ServerForm& form, const ServerDialogs::Done& done);
    // Remember the form's folder or server: whether it could be stored; nullopt (the user told
    // why) when the form holds none.
    std::optional<bool> KeepFolder(const ServerForm& form);
    std::optional<bool> KeepServer(const ServerForm& form);

    SettingsStore& settings_;
    AccountSecrets& secrets_;
    ServerDialogs& serverDialogs_;
    Dialogs& dialogs_;
    // Made at the first test: its HTTP client runs a thread of its own.
    std::unique_ptr<SubsonicPing> ping_;
};

// "http(s)://host[:port][/path]" without a trailing slash; nullopt for anything else (another
// scheme, a user or password in it, a query or fragment).
std::optional<std::string> ServerAddress(const std::string& text);
