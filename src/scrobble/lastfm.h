#pragma once

#include <map>
#include <optional>

#include "scrobble/scrobble_service.h"

// A Last.fm method call's fields, signed as its API asks: api_sig is the MD5 (hex) of every
// field but format and callback, name and value one after another in the byte order of the
// names, with the shared secret after them.
using LastFmFields = std::map<std::string, std::string>;
std::string LastFmSignature(const LastFmFields& fields, const std::string& secret);
// The fields signed, with format=json, as a form body.
std::string LastFmBody(LastFmFields fields, const std::string& secret);

// Last.fm's scrobbling 2.0 (and services that speak it): signed form POSTs with a session key,
// up to 50 scrobbles a track.scrobble. Errors come as {"error": code}: 29 is the rate limit.
class LastFm : public ScrobbleService {
  public:
    static constexpr const char* kAddress = "https://ws.audioscrobbler.com/2.0/";
    static constexpr const char* kAuthPage = "https://www.last.fm/api/auth/";

    struct Keys {
        std::string apiKey, secret;
    };
    LastFm(std::string address, Keys keys, std::string sessionKey)
        : address_(std::move(address)), keys_(std::move(keys)), session_(std::move(sessionKey)) {}

    size_t BatchSize() const override { return 50; }
    HttpClient::Request NowPlayingRequest(const Listen& listen) const override;
    HttpClient::Request SubmitRequest(const std::vector<Listen>& listens) const override;
    SubmitResult Read(const HttpClient::Answer& answer, size_t count) const override;

    // The web authentication: a token, the page where the user lets this program in, and once
    // they have, the session.
    HttpClient::Request TokenRequest() const;
    static std::optional<std::string> ReadToken(const HttpClient::Answer& answer);
    static std::string AuthPage(const std::string& page, const std::string& apiKey,
                                const std::string& token);
    HttpClient::Request SessionRequest(const std::string& token) const;
    struct Session {
        std::string user, key;
    };
    static std::optional<Session> ReadSession(const HttpClient::Answer& answer);
    // Why a call failed, in the service's words (its message, or the HTTP failure).
    static std::string Failure(const HttpClient::Answer& answer);

  private:
    HttpClient::Request Call(LastFmFields fields) const;

    std::string address_;
    Keys keys_;
    std::string session_;
};
