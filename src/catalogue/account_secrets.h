#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/subsonic_account.h"

class SecretStore;
class SettingsStore;
class ServerDialogs;

// Gives an account its secret: account.password, or account.apiKey when the server dialog saved
// this server and user with an API key. False when there is none (the user cancelled the prompt).
using FillAccountSecret = std::function<bool(SubsonicAccount& account)>;

// The secrets of the accounts: the keyring first; without one, what the user gave in this run,
// asked for once and kept in memory only.
class AccountSecrets {
  public:
    AccountSecrets(SecretStore& keyring, SettingsStore& settings, ServerDialogs& dialogs)
        : keyring_(keyring), settings_(settings), dialogs_(dialogs) {}

    // The hook of the Subsonic source. Call on the UI thread: it may ask.
    bool FillSecret(SubsonicAccount& account);
    FillAccountSecret Hook() {
        return [this](SubsonicAccount& account) { return FillSecret(account); };
    }
    // The keyring's secret, else the one given in this run; never asks.
    std::optional<std::string> Known(const std::string& address, const std::string& user);
    // Keeps a secret the user typed: in the keyring, else in memory for this run. True when the
    // keyring took it.
    bool Keep(const std::string& address, const std::string& user, const std::string& secret);
    // The server refused the secret given in this run: the next FillSecret asks again.
    void Forget(const std::string& address, const std::string& user);

  private:
    SecretStore& keyring_;
    SettingsStore& settings_;
    ServerDialogs& dialogs_;
    // Per address and user: the secret given in this run, or nullopt when the prompt was
    // cancelled (not asked again).
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> givenThisRun_;
};
