/*
 * Builds and reads the calls to the Last.fm service. Every request is a form-encoded body from
 * LastFmCall: api_key is added, the fields are signed with an MD5 of their names and values in
 * iteration order plus the secret, then format=json is added unsigned. Request builders cover
 * now-playing, a batch of scrobbles, a token and a session; readers turn answers into a
 * SubmitResult, a token, a session or a failure text. A scrobble answer gives one fate per listen
 * sent, and a wait where the service asks for one.
 */
#include "scrobble/lastfm.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// The error codes that say the request may go again later, and the one of the rate limit.
constexpr int kRateLimited = 29;
// These give SubmitResult::Again; the rate limit also sets a wait in Read.
bool Transient(int code) {
    return code == 8 || code == 11 || code == 16 || code == kRateLimited;
}
// The key, the session or the signature is refused.
bool Unauthorized(int code) {
    return code == 4 || code == 9 || code == 10 || code == 13 || code == 26;
}
// A scrobble ignored for the daily limit (code 5) is taken tomorrow; the other codes say what
// is wrong with it.
constexpr char kDailyLimit[] = "5";

// Unreserved characters stay; others go out as UTF-8 percent escapes, a space as "%20".
std::string Encoded(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The suffix is empty for a single listen and "[i]" in a batch. Album is left out when empty,
// duration when not positive.
void AddListen(LastFmFields& fields, const Listen& listen, const std::string& suffix) {
    fields["artist" + suffix] = listen.artist;
    fields["track" + suffix] = listen.title;
    if (!listen.album.empty()) fields["album" + suffix] = listen.album;
    if (listen.lengthSeconds > 0)
        fields["duration" + suffix] = std::to_string(listen.lengthSeconds);
}

// A body that is not a JSON object gives an empty object, so every lookup reads as empty.
QJsonObject Json(const HttpClient::Answer& answer) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object();
}

}  // namespace

std::string LastFmSignature(const LastFmFields& fields, const std::string& secret) {
    // Format and callback are never signed. For fields a=1 and b=2 with secret S, "a1b2S" is
    // hashed and given as lowercase hex.
    std::string signed_;
    for (const auto& [name, value] : fields)
        if (name != "format" && name != "callback") signed_ += name + value;
    signed_ += secret;
    return QCryptographicHash::hash(QByteArray::fromStdString(signed_), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string LastFmBody(LastFmFields fields, const std::string& secret) {
    // The signature is made before format is added; format is skipped by the signature anyway.
    fields["api_sig"] = LastFmSignature(fields, secret);
    fields["format"] = "json";
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + Encoded(name) + "=" + Encoded(value);
    return body;
}

HttpClient::Request LastFm::Call(LastFmFields fields) const {
    // The api_key is added before signing, so it is covered by the signature.
    fields["api_key"] = keys_.apiKey;
    return {address_,
            {"Content-Type: application/x-www-form-urlencoded"},
            LastFmBody(std::move(fields), keys_.secret)};
}

HttpClient::Request LastFm::NowPlayingRequest(const Listen& listen) const {
    LastFmFields fields{{"method", "track.updateNowPlaying"}, {"sk", session_}};
    AddListen(fields, listen, "");
    return Call(std::move(fields));
}

HttpClient::Request LastFm::SubmitRequest(const std::vector<Listen>& listens) const {
    LastFmFields fields{{"method", "track.scrobble"}, {"sk", session_}};
    for (size_t i = 0; i < listens.size(); ++i) {
        // The second listen, for example, gets artist[1], track[1] and timestamp[1].
        const std::string suffix = "[" + std::to_string(i) + "]";
        AddListen(fields, listens[i], suffix);
        fields["timestamp" + suffix] = std::to_string(listens[i].listenedAt);
    }
    return Call(std::move(fields));
}

// `count` is how many listens were sent; fates are filled only when the answer lists as many
// scrobbles.
SubmitResult LastFm::Read(const HttpClient::Answer& answer, size_t count) const {
    SubmitResult result;
    const QJsonObject body = Json(answer);
    // An error field is read before the status; a missing or non-integer code reads as 0 and gives
    // Invalid.
    if (body.contains("error")) {
        const int code = body["error"].toInt();
        result.kind = Transient(code)      ? SubmitResult::Again
                      : Unauthorized(code) ? SubmitResult::Unauthorized
                                           : SubmitResult::Invalid;
        // The service says no more than that the limit was met: a minute's rest.
        if (code == kRateLimited) result.wait = std::chrono::minutes(1);
        return result;
    }
    // A non-200 answer without an error, or one without scrobbles, goes back as a default
    // SubmitResult.
    if (answer.status != 200 || !body.contains("scrobbles")) return result;
    result.kind = SubmitResult::Taken;
    // One scrobble comes as an object, several as an array.
    const QJsonValue scrobbles = body["scrobbles"].toObject()["scrobble"];
    // With one listen the scrobble is a bare object, wrapped here so both forms are walked alike.
    const QJsonArray each = scrobbles.isArray() ? scrobbles.toArray() : QJsonArray{scrobbles};
    // A count that differs leaves the batch Taken with no fates at all.
    if (static_cast<size_t>(each.size()) != count) return result;
    for (const QJsonValue scrobble : each) {
        const QString code = scrobble.toObject()["ignoredMessage"].toObject()["code"].toString();
        // An empty or "0" code is kept, the daily limit is retried later with an hour's wait, any
        // other code is refused.
        result.fates.push_back(code.isEmpty() || code == "0" ? SubmitResult::Kept
                               : code == kDailyLimit         ? SubmitResult::Later
                                                             : SubmitResult::Refused);
        if (result.fates.back() == SubmitResult::Later) result.wait = std::chrono::hours(1);
    }
    return result;
}

HttpClient::Request LastFm::TokenRequest() const {
    return Call({{"method", "auth.getToken"}});
}

std::optional<std::string> LastFm::ReadToken(const HttpClient::Answer& answer) {
    const QString token = Json(answer)["token"].toString();
    // A token is given only with status 200 and a non-empty token.
    if (answer.status != 200 || token.isEmpty()) return std::nullopt;
    return token.toStdString();
}

std::string LastFm::AuthPage(const std::string& page, const std::string& apiKey,
                             const std::string& token) {
    // Key and token are encoded; the page is used as given.
    return page + "?api_key=" + Encoded(apiKey) + "&token=" + Encoded(token);
}

HttpClient::Request LastFm::SessionRequest(const std::string& token) const {
    return Call({{"method", "auth.getSession"}, {"token", token}});
}

std::optional<LastFm::Session> LastFm::ReadSession(const HttpClient::Answer& answer) {
    const QJsonObject session = Json(answer)["session"].toObject();
    const QString user = session["name"].toString(), key = session["key"].toString();
    // Only the key is required; the user name may come back empty.
    if (answer.status != 200 || key.isEmpty()) return std::nullopt;
    return Session{user.toStdString(), key.toStdString()};
}

std::string LastFm::Failure(const HttpClient::Answer& answer) {
    const QString message = Json(answer)["message"].toString();
    if (!message.isEmpty()) return message.toStdString();
    // The service's message comes first, then the transport's failure, else "HTTP" with the
    // status, such as "HTTP 503".
    return answer.failure.empty() ? "HTTP " + std::to_string(answer.status) : answer.failure;
}
