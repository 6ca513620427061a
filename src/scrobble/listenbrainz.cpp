/*
 * Builds ListenBrainz submit-listens requests and turns their answers into SubmitResults. Post
 * gathers every listen's payload into one JSON body sent with the token header; Read maps the HTTP
 * status to a result kind and takes the wait from the rate-limit headers.
 */
#include "scrobble/listenbrainz.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject Payload(const Listen& listen, bool withTime) {
    // Names this program as player and client, with its build version.
    QJsonObject info{{"media_player", "Tamboro"},
                     {"submission_client", "Tamboro"},
                     {"submission_client_version", TAMBORO_VERSION}};
    // An unknown length of 0 is left out; e.g. 215 s is sent as 215000 ms.
    if (listen.lengthSeconds > 0) info["duration_ms"] = listen.lengthSeconds * 1000;
    QJsonObject track{{"artist_name", QString::fromStdString(listen.artist)},
                      {"track_name", QString::fromStdString(listen.title)},
                      {"additional_info", info}};
    if (!listen.album.empty()) track["release_name"] = QString::fromStdString(listen.album);
    QJsonObject payload{{"track_metadata", track}};
    // Now-playing payloads carry no time; submitted listens carry the moment play began.
    if (withTime) payload["listened_at"] = static_cast<qint64>(listen.listenedAt);
    return payload;
}

// Reads a header as whole seconds; a missing, non-numeric, zero or negative value gives 0, meaning
// no wait.
std::chrono::seconds Seconds(const std::map<std::string, std::string>& headers,
                             const std::string& name) {
    const auto found = headers.find(name);
    if (found == headers.end()) return std::chrono::seconds(0);
    bool ok = false;
    const long long value = QString::fromStdString(found->second).toLongLong(&ok);
    return std::chrono::seconds(ok && value > 0 ? value : 0);
}

}  // namespace

HttpClient::Request ListenBrainz::Post(const char* type, const std::vector<Listen>& listens,
                                       bool withTime) const {
    QJsonArray payload;
    for (const Listen& listen : listens) payload.append(Payload(listen, withTime));
    const QJsonObject body{{"listen_type", type}, {"payload", payload}};
    return {address_ + "/1/submit-listens",
            {"Authorization: Token " + token_, "Content-Type: application/json"},
            QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()};
}

HttpClient::Request ListenBrainz::NowPlayingRequest(const Listen& listen) const {
    return Post("playing_now", {listen}, false);
}

HttpClient::Request ListenBrainz::SubmitRequest(const std::vector<Listen>& listens) const {
    return Post(listens.size() == 1 ? "single" : "import", listens, true);
}

// No per-listen fates are set, so on Taken the sender settles every listen of the batch.
SubmitResult ListenBrainz::Read(const HttpClient::Answer& answer, size_t) const {
    SubmitResult result;
    const std::chrono::seconds resetIn = Seconds(answer.headers, "x-ratelimit-reset-in");
    // With the allowance spent, the next request waits for the window to reset.
    const auto remaining = answer.headers.find("x-ratelimit-remaining");
    // E.g. remaining 0 with reset-in 7 makes even a success wait 7 s before the next batch.
    if (remaining != answer.headers.end() && remaining->second == "0") result.wait = resetIn;
    switch (answer.status) {
        case 200:
            result.kind = SubmitResult::Taken;
            break;
        case 400:
            result.kind = SubmitResult::Invalid;
            break;
        case 401:
            result.kind = SubmitResult::Unauthorized;
            break;
        case 429:
            result.kind = SubmitResult::Again;
            // The longest of the two headers and one second, so a bare 429 still waits 1 s.
            result.wait = std::max(
                {resetIn, Seconds(answer.headers, "retry-after"), std::chrono::seconds(1)});
            break;
        default:
            // Any other status goes again later: after the wait set above if the allowance is
            // spent, or else after the sender's backoff.
            result.kind = SubmitResult::Again;
    }
    return result;
}
