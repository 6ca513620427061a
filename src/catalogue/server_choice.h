#pragma once

#include <optional>
#include <string>

#include "catalogue/subsonic_account.h"

class SettingsStore;

// The server chosen in the server dialog, as Zendrik.ini remembers it: never its secret.
struct ServerChoice {
    std::string address;  // "https://host[:port][/path]"
    std::string user;
    bool apiKey = false;  // the kept secret is an API key, not a password
    std::string pinnedSha256;
};

// nullopt when no server was chosen.
std::optional<ServerChoice> ReadServerChoice(SettingsStore& settings);
// False when it could not be stored.
bool WriteServerChoice(SettingsStore& settings, const ServerChoice& choice);

// The account of the server chosen in the server dialog, with its pinned certificate; nullopt
// when none was chosen.
std::optional<SubsonicAccount> SavedSubsonicAccount(SettingsStore& settings);
// The certificate pinned in the server dialog for the same server and user; empty when none.
std::string SavedPin(SettingsStore& settings, const SubsonicAccount& account);
