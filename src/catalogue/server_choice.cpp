/*
 * Reads and writes the catalogue choice kept in the settings: the server's address, user, API-key
 * flag and pin, the catalogue kind, and the music folder. ReadCatalogueKind and
 * SavedSubsonicAccount build on ReadServerChoice, so a saved address decides whether a server is
 * known at all.
 */
#include "catalogue/server_choice.h"

#include <QStandardPaths>

#include "playback/settings_store.h"

namespace {
constexpr const char* kAddress = "Subsonic/address";
constexpr const char* kUser = "Subsonic/user";
constexpr const char* kApiKey = "Subsonic/apiKey";
constexpr const char* kPinnedSha256 = "Subsonic/pinnedSha256";
constexpr const char* kCatalogue = "Catalogue";
constexpr const char* kMusicFolder = "MusicFolder";
}  // namespace

std::optional<ServerChoice> ReadServerChoice(SettingsStore& settings) {
    ServerChoice choice{settings.ReadText(kAddress), settings.ReadText(kUser),
                        settings.ReadText(kApiKey) == "真", settings.ReadText(kPinnedSha256)};
    if (choice.address.empty()) return std::nullopt;
    return choice;
}

bool WriteServerChoice(SettingsStore& settings, const ServerChoice& choice) {
    // The && chain stops at the first failed write, so the keys after it keep their earlier
    // values.
    return settings.WriteText(kAddress, choice.address) && settings.WriteText(kUser, choice.user) &&
           settings.WriteText(kApiKey, choice.apiKey ? "真" : "假") &&
           settings.WriteText(kPinnedSha256, choice.pinnedSha256);
}

CatalogueKind ReadCatalogueKind(SettingsStore& settings) {
    const std::string kind = settings.ReadText(kCatalogue);
    if (kind == "folder") return CatalogueKind::Folder;
    // Written before the folder could be chosen: a saved server is the catalogue.
    if (kind == "server" || ReadServerChoice(settings)) return CatalogueKind::Server;
    return CatalogueKind::Nothing;
}

bool WriteCatalogueKind(SettingsStore& settings, CatalogueKind kind) {
    return settings.WriteText(kCatalogue, kind == CatalogueKind::Folder   ? "folder"
                                          : kind == CatalogueKind::Server ? "server"
                                                                          : "");
}

std::string MusicFolder(SettingsStore& settings) {
    if (std::string folder = settings.ReadText(kMusicFolder); !folder.empty()) return folder;
    // With nothing set, falls back to Qt's music location, which is empty where the platform has
    // none.
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
}

bool WriteMusicFolder(SettingsStore& settings, const std::string& folder) {
    return settings.WriteText(kMusicFolder, folder);
}

std::optional<SubsonicAccount> SavedSubsonicAccount(SettingsStore& settings) {
    const std::optional<ServerChoice> choice = ReadServerChoice(settings);
    if (!choice || ReadCatalogueKind(settings) != CatalogueKind::Server) return std::nullopt;
    SubsonicAccount account;
    account.address = choice->address;
    account.user = choice->user;
    account.pinnedSha256 = choice->pinnedSha256;
    return account;
}

std::string SavedPin(SettingsStore& settings, const SubsonicAccount& account) {
    const std::optional<ServerChoice> choice = ReadServerChoice(settings);
    const bool same = choice && choice->address == account.address && choice->user == account.user;
    // The saved pin counts only for the same address and user. For any other account, such as one
    // at a new address, the account's own pinnedSha256 is returned.
    return same ? choice->pinnedSha256 : account.pinnedSha256;
}
