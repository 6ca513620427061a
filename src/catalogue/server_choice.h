#pragma once

#include <optional>
#include <string>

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
