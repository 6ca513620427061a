#pragma once

#include <string>
#include <vector>

// What the three HTTP clients (catalogue requests, transfer engine, player) add for one origin,
// and only for it: the secret of the catalogue service the program started, and the certificate
// the user chose to trust for a server that signs its own.
struct OriginAccess {
    std::string origin;       // "scheme://host:port", lower case, the port always written
    std::string bearerToken;  // sent as "Authorization: Bearer <token>"; empty: nothing sent
    std::string
        pinnedSha256;  // hex SHA-256 of the server certificate (DER); empty: verify as usual
    // That certificate itself, a PEM file checked against the pin: the player's one authority
    // for the origin, as libmpv takes no fingerprint. Empty: the system's authorities.
    std::string certificateFile = {};
    // The host that certificate is made for: libmpv checks it instead of the address's, which a
    // self-made certificate rarely names.
    std::string certificateHost = {};
};

using OriginAccessList = std::vector<OriginAccess>;
