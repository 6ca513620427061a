#pragma once

#include <functional>
#include <optional>
#include <string>

// What the dialog of 曲库来源 shows and what the user leaves in it: the user's music folder or a
// server as the catalogue.
struct ServerForm {
    std::string address;  // "https://host[:port][/path]"
    std::string user;
    std::string secret;        // the password or API key typed; empty: keep the one already kept
    bool apiKey = false;       // the secret is an OpenSubsonic API key
    std::string pinnedSha256;  // hex SHA-256 of the certificate trusted; empty: verify as usual
    // That certificate (PEM) when a test has just shown it; empty: the one kept for the pin.
    std::string pinnedCertificate = {};
    bool useFolder = false;  // the music folder is the catalogue, not the server
    std::string folder = {};
};

// What the dialog's test button found.
struct ServerTestOutcome {
    bool ok = false;
    std::string message;          // the server's own message when it refused
    std::string untrustedSha256;  // the server's certificate, when neither trusted nor pinned
    // The server's certificate (PEM): the untrusted one, or the pinned one once it was taken.
    std::string certificate = {};
};

// The dialog of 曲库来源 and the password prompt. The real ones are modal Qt; tests inject
// answers.
class ServerDialogs {
  public:
    using Done = std::function<void(const ServerTestOutcome&)>;
    using Test = std::function<void(const ServerForm& form, Done done)>;

    virtual ~ServerDialogs() = default;
    // Shows the dialog over `form`; its test button calls `test`, whose `done` runs later
    // on the UI thread. On confirmation `form` holds the user's choice and true is returned.
    virtual bool ShowServerSettings(ServerForm& form, const Test& test) = 0;
    // Asks for the password or API key of `user` at `address`; nullopt when cancelled.
    virtual std::optional<std::string> AskSecret(const std::string& address,
                                                 const std::string& user) = 0;
    // Asks whether the password of `user` may go to the https server at `address` itself (it
    // takes no token); false when the user says no.
    virtual bool AllowPlainPassword(const std::string& address, const std::string& user) = 0;
};
