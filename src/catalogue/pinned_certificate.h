#pragma once

#include <string>

class SettingsStore;

// The certificate the user trusted in 服务器设置, kept as a file beside the settings (the server
// shows it to everyone: it holds no secret). libmpv takes no fingerprint, only authorities: this
// file, checked against the pin, is its one authority for the pinned server.

// Keeps `pem` as the certificate pinned as `sha256`, in place of any kept before; false unless
// `pem` is exactly that certificate and was written.
bool KeepPinnedCertificate(const SettingsStore& settings, const std::string& sha256,
                           const std::string& pem);
struct PinnedCertificate {
    std::string file;      // empty unless it holds the pinned certificate and nothing else
    std::string hostName;  // the host it is made for, which the player checks it against
};
// The certificate pinned as `sha256`, as the player takes it.
PinnedCertificate ReadPinnedCertificate(const SettingsStore& settings, const std::string& sha256);
