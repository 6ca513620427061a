#include "catalogue/subsonic_ping.h"

#include "catalogue/subsonic_answer.h"
#include "catalogue/subsonic_client.h"
#include "catalogue/tls_pin.h"

SubsonicPing::SubsonicPing() : http_({}, &access_), requests_(http_) {
    requests_.onAnswered = [this](const std::string&, const std::string& failure) {
        transportFailure_ = failure;
    };
}

SubsonicPing::~SubsonicPing() = default;

void SubsonicPing::Ping(const SubsonicAccount& account, Done done) {
    // The older test's client goes with its request, whose answer then never comes.
    requests_.Drop(CatalogueRequests::List);
    access_.Grant({OriginOf(account.address), "", account.pinnedSha256});
    client_ = std::make_unique<SubsonicClient>(requests_, account, nullptr);
    transportFailure_.clear();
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
        [this, done, address = account.address](const std::string& message) {
            ServerTestOutcome outcome;
            if (auto shown = http_.CertificateShown(address); shown.refused && !shown.pem.empty()) {
                outcome.message = "服务器的证书不受信任";
                outcome.untrustedSha256 = PemSha256(shown.pem);
                outcome.certificate = std::move(shown.pem);
            } else {
                // The server's own words come first; the reader's, for no answer or one that
                // was not the API's, say less than why the request failed.
                const bool unread = message == ReadSubsonicAnswer("").message ||
                                    message == ReadSubsonicAnswer("?").message;
                outcome.message =
                    unread && !transportFailure_.empty() ? transportFailure_ : message;
            }
            done(outcome);
        });
}
