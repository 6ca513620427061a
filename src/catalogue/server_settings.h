#pragma once

#include <memory>
#include <optional>
#include <string>

#include "catalogue/subsonic_ping.h"

class AccountSecrets;
class Dialogs;
class ServerDialogs;
class SettingsStore;

// 服务器设置 of the main menu: the Subsonic server, its user and secret, tested in the dialog and
// remembered (the choice in Zendrik.ini, the secret in the keyring).
class ServerSettings {
  public:
    ServerSettings(SettingsStore& settings, AccountSecrets& secrets, ServerDialogs& serverDialogs,
                   Dialogs& dialogs)
        : settings_(settings),
          secrets_(secrets),
          serverDialogs_(serverDialogs),
          dialogs_(dialogs) {}

    void OpenServerSettings();

  private:
    void Test(const ServerForm& form, const ServerDialogs::Done& done);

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
