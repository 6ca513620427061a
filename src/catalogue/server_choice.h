#pragma once

#include <optional>
#include <string>

#include "catalogue/subsonic_account.h"

class SettingsStore;

// The server chosen in 曲库来源, as Zendrik.ini remembers it: never its secret.
struct ServerChoice {
    std::string address;  // "https://host[:port][/path]"
    std::string user;
    bool apiKey = false;  // the kept secret is an API key, not a password
    std::string pinnedSha256;
};

// nullopt when no server was ever saved (one saved stays known while the music folder is used).
std::optional<ServerChoice> ReadServerChoice(SettingsStore& settings);
// False when it could not be stored.
bool WriteServerChoice(SettingsStore& settings, const ServerChoice& choice);

// What the catalogue is, as last chosen: the user's music folder or the saved server. A saved
// server is in use unless the folder was chosen after it.
enum class CatalogueKind { Nothing, Folder, Server };
CatalogueKind ReadCatalogueKind(SettingsStore& settings);
bool WriteCatalogueKind(SettingsStore& settings, CatalogueKind kind);

// The music folder chosen, else the XDG music folder.
std::string MusicFolder(SettingsStore& settings);
bool WriteMusicFolder(SettingsStore& settings, const std::string& folder);

// The account of the server in use, with its pinned certificate; nullopt when the catalogue is
// not a server.
std::optional<SubsonicAccount> SavedSubsonicAccount(SettingsStore& settings);
// The certificate pinned in the dialog for the same server and user; empty when none.
std::string SavedPin(SettingsStore& settings, const SubsonicAccount& account);
