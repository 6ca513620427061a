#pragma once

// Stand-ins for the keyring and the modal server dialogs.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/secret_store.h"
#include "ui/server_dialogs.h"

// A keyring in memory; `available` false is a desktop without one (nothing is found or taken).
class MemorySecretStore : public SecretStore {
  public:
    std::optional<std::string> Lookup(const std::string& server, const std::string& user) override {
        ++lookups;
        const auto found = secrets.find({server, user});
        if (!available || found == secrets.end()) return std::nullopt;
        return found->second;
    }
    bool Store(const std::string& server, const std::string& user,
               const std::string& secret) override {
        if (available) secrets[{server, user}] = secret;
        return available;
    }

    bool available = true;
    int lookups = 0;
    std::map<std::pair<std::string, std::string>, std::string> secrets;
};

class FakeServerDialogs : public ServerDialogs {
  public:
    // Plays the user while the server dialog is "open": reads and changes the form, may press
    // the test button; returns whether OK was pressed. Without one the dialog is cancelled.
    using User = std::function<bool(ServerForm& form, const Test& test)>;

    bool ShowServerSettings(ServerForm& form, const Test& test) override {
        shownForms.push_back(form);
        return user && user(form, test);
    }
    std::optional<std::string> AskSecret(const std::string& address,
                                         const std::string& user) override {
        asked.push_back({address, user});
        if (answers.empty()) return std::nullopt;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool AllowPlainPassword(const std::string& address, const std::string& user) override {
        passwordAsked.push_back({address, user});
        return allowPassword;
    }

    User user;
    std::vector<ServerForm> shownForms;
    // The answer to whether the password itself may be sent, and who it was asked for.
    bool allowPassword = false;
    std::vector<std::pair<std::string, std::string>> passwordAsked;
    // Answers of the password prompt, in order; none left: cancelled.
    std::deque<std::optional<std::string>> answers;
    std::vector<std::pair<std::string, std::string>> asked;
};
