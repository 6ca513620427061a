#include "catalogue/server_choice.h"

#include "playback/settings_store.h"

namespace {
constexpr const char* kAddress = "Subsonic/address";
constexpr const char* kUser = "Subsonic/user";
constexpr const char* kApiKey = "Subsonic/apiKey";
constexpr const char* kPinnedSha256 = "Subsonic/pinnedSha256";
}  // namespace

std::optional<ServerChoice> ReadServerChoice(SettingsStore& settings) {
    ServerChoice choice{settings.ReadText(kAddress), settings.ReadText(kUser),
                        settings.ReadText(kApiKey) == "真", settings.ReadText(kPinnedSha256)};
    if (choice.address.empty()) return std::nullopt;
    return choice;
}

bool WriteServerChoice(SettingsStore& settings, const ServerChoice& choice) {
    return settings.WriteText(kAddress, choice.address) && settings.WriteText(kUser, choice.user) &&
           settings.WriteText(kApiKey, choice.apiKey ? "真" : "假") &&
           settings.WriteText(kPinnedSha256, choice.pinnedSha256);
}

std::optional<SubsonicAccount> SavedSubsonicAccount(SettingsStore& settings) {
    const std::optional<ServerChoice> choice = ReadServerChoice(settings);
    if (!choice) return std::nullopt;
    SubsonicAccount account;
    account.address = choice->address;
    account.user = choice->user;
    account.pinnedSha256 = choice->pinnedSha256;
    return account;
}

std::string SavedPin(SettingsStore& settings, const SubsonicAccount& account) {
    const std::optional<ServerChoice> choice = ReadServerChoice(settings);
    const bool same = choice && choice->address == account.address && choice->user == account.user;
    return same ? choice->pinnedSha256 : account.pinnedSha256;
}
