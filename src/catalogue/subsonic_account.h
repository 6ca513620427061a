#pragma once

#include <optional>
#include <string>

// One Subsonic (or OpenSubsonic) server and who logs in to it. The address never carries the
// secret: it is what is shown, remembered and compared.
struct SubsonicAccount {
    std::string address;  // "https://host[:port][/path]", no user, no secret
    std::string user;
    std::string password;      // from the keyring or asked for; never written to a file
    std::string apiKey;        // OpenSubsonic API key; used instead of the password when offered
    std::string pinnedSha256;  // hex SHA-256 of a self-signed certificate the user trusts
};

// What logs in to a server: a password or an OpenSubsonic API key, or both.
struct SubsonicSecret {
    std::string password;
    std::string apiKey;
};

// Reads "subsonic+http(s)://USER@HOST[:PORT][/PATH]" (the form of --catalogue); nullopt for any
// other text. The user part is required; a password in the address is refused.
std::optional<SubsonicAccount> ParseSubsonicAddress(const std::string& text);
