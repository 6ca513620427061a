#pragma once

#include <QJsonObject>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_requests.h"
#include "catalogue/subsonic_account.h"

class SettingsStore;
struct SubsonicAnswer;

// Why a call failed, and the text to show the user.
struct SubsonicFailure {
    enum Kind {
        ServerError,   // the server's own error message
        LoginRefused,  // the login was refused, or the password itself would have to be sent
        NoAnswer,      // no answer: the network or the HTTP status says why
        Certificate,   // the server's certificate was refused: not trusted, or not the pinned one
        NotSubsonic,   // an answer, but not the API's
        NoSecret,      // no password or key to log in with
    };
    Kind kind;
    std::string message;
    // For those who only show the text.
    operator const std::string&() const { return message; }
};

// Calls of one Subsonic server's API through the window's request queue. How to log in is found
// out on first contact: an API key when one is given and the server offers them, else a token
// with a fresh salt each request. A server that refuses tokens (error 10 or 41) wants the
// password itself ("enc:" hex is readable by anyone): it is sent only over https and only once
// the user agreed; never over http. The way that worked is kept in the settings per server and
// user, so that a later run goes straight to it; when the server then refuses it, the client
// finds out again as on first contact. Credentials always come last in an address, so that the
// address without them can be shown.
class SubsonicClient {
  public:
    using Purpose = CatalogueRequests::Purpose;
    using Params = std::vector<std::pair<std::string, std::string>>;
    using Ok = std::function<void(const QJsonObject& response)>;
    using Failed = std::function<void(const SubsonicFailure& failure)>;
    using SecretSource = std::function<std::optional<SubsonicSecret>(const SubsonicAccount&)>;
    // Asks the user whether the password itself may go to the server.
    using PasswordConsent = std::function<bool(const SubsonicAccount&)>;
    enum class Login { Unknown, ApiKey, Token, Password };

    // Without `settings` the way to log in is found out anew each run; without `consent` the
    // password itself is never sent.
    SubsonicClient(CatalogueRequests& requests, SubsonicAccount account, SecretSource secret,
                   SettingsStore* settings = nullptr, PasswordConsent consent = {})
        : requests_(requests),
          account_(std::move(account)),
          secret_(std::move(secret)),
          settings_(settings),
          consent_(std::move(consent)) {}

    // Asks `method` with `params`; `ok` gets "subsonic-response" of a successful answer. When a
    // newer request of the purpose replaces this one, `replaced` runs instead.
    void Call(Purpose purpose, const std::string& method, const Params& params, Ok ok,
              Failed failed, std::function<void()> replaced = {});
    // Once the way to log in is known: the address of `method` with `params`, credentials
    // included, and the same address without them. A newer call of the same purpose drops an
    // older one still waiting.
    void Address(Purpose purpose, const std::string& method, const Params& params,
                 std::function<void(const std::string& used, const std::string& shown)> then,
                 Failed failed);
    // Once the way to log in is known, runs `then`.
    void Settle(Purpose purpose, std::function<void()> then, Failed failed);
    // Drops the call of `purpose` on its way and any step still waiting to follow it.
    void Drop(Purpose purpose);
    // `address` without the credentials this client put in it.
    std::string ShownAddress(const std::string& address) const;
    // Whether the server listed the OpenSubsonic extension `name`.
    bool Offers(const std::string& name) const { return extensions_.count(name) > 0; }
    Login login() const { return login_; }
    const SubsonicAccount& account() const { return account_; }

  private:
    std::string PlainAddress(const std::string& method, const Params& params) const;
    std::string Credentials();
    // Reads the secret once; false (with `failed` told) when there is none.
    bool HaveSecret(const Failed& failed);
    void Probe(Purpose purpose, std::function<void()> then, Failed failed,
               std::function<void()> replaced);
    // Whether the password itself may be sent: over https, once the user agreed.
    bool MaySendPassword();
    // A request that brought no answer of the API: the transport's reason where it has one.
    SubsonicFailure Unanswered(const SubsonicAnswer& answer, const std::string& transport) const;
    bool Encrypted() const;
    // The way a first contact tries first, once the extensions are known.
    Login FirstTry() const;
    // The way kept from an earlier run, where the secret at hand allows it.
    Login Remembered() const;
    void Remember(Login login);
    std::string MemoryKey() const;
    void Send(Purpose purpose, const std::string& method, const Params& params, Ok ok,
              Failed failed, std::function<void()> replaced);

    CatalogueRequests& requests_;
    SubsonicAccount account_;
    SecretSource secret_;
    SettingsStore* settings_;
    PasswordConsent consent_;
    enum class Consent { Unasked, Asking, Agreed, Refused } consented_ = Consent::Unasked;
    bool secretRead_ = false;
    bool remembered_ = false;  // login_ came from an earlier run and has not worked yet
    bool probed_ = false;
    Login login_ = Login::Unknown;
    std::set<std::string> extensions_;
    std::array<uint64_t, CatalogueRequests::kPurposeCount> waits_{};
};
