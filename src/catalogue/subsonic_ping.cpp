/*
 * Tests an account from the server dialog through its own HTTP access and request queue. Each Ping
 * drops the previous test, grants the account's origin with its pin, builds a fresh client and
 * calls "ping". On success the outcome carries the API version. On failure it carries the message,
 * plus the refused certificate and its SHA-256 so the dialog can offer to trust it.
 */
#include "catalogue/subsonic_ping.h"

#include "catalogue/subsonic_client.h"
#include "catalogue/tls_pin.h"

SubsonicPing::SubsonicPing() : http_({}, &access_), requests_(http_) {}

SubsonicPing::~SubsonicPing() = default;

void SubsonicPing::Ping(const SubsonicAccount& account, Done done) {
    // The older test's client goes with its request, whose answer then never comes.
    requests_.Drop(CatalogueRequests::List);
    access_.Grant({OriginOf(account.address), "", account.pinnedSha256});
    // With no secret source, only the account's own password or key is used. With no consent, the
    // password itself is never sent.
    client_ = std::make_unique<SubsonicClient>(requests_, account, nullptr);
    client_->Call(
        CatalogueRequests::List, "ping", {},
        [this, done, address = account.address,
         pinned = !account.pinnedSha256.empty()](const QJsonObject& response) {
            ServerTestOutcome outcome{
                true,
                "连接成功(Subsonic API " + response.value("version").toString().toStdString() + ")",
                ""};
            // The pinned certificate, for the player, which takes no pin: kept on saving.
            if (pinned) outcome.certificate = http_.CertificateShown(address).pem;
            done(outcome);
        },
        [this, done, address = account.address](const SubsonicFailure& failure) {
            ServerTestOutcome outcome;
            // The certificate is offered only when it was refused and its text is known.
            if (auto shown = http_.CertificateShown(address); shown.refused && !shown.pem.empty()) {
                outcome.message = failure.message;
                outcome.untrustedSha256 = PemSha256(shown.pem);
                outcome.certificate = std::move(shown.pem);
            } else {
                outcome.message = failure.message;
            }
            done(outcome);
        });
}
