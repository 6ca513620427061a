#include "catalogue/subsonic_ping.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {
constexpr int kTimeoutMs = 15000;

std::string CertificateSha256(const QNetworkReply& reply) {
    return reply.sslConfiguration()
        .peerCertificate()
        .digest(QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

QByteArray Parameter(const char* name, const QByteArray& value) {
    return QByteArray("&") + name + "=" + QUrl::toPercentEncoding(QString::fromUtf8(value));
}

QUrl PingAddress(const SubsonicAccount& account, bool token) {
    QByteArray query = "v=1.16.1&c=tamboro&f=json";
    if (!account.apiKey.empty()) {
        query += Parameter("apiKey", QByteArray::fromStdString(account.apiKey));
    } else if (token) {
        const QByteArray salt = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        const QByteArray hash = QCryptographicHash::hash(
            QByteArray::fromStdString(account.password) + salt, QCryptographicHash::Md5);
        query += Parameter("u", QByteArray::fromStdString(account.user)) +
                 Parameter("t", hash.toHex()) + Parameter("s", salt);
    } else {
        query += Parameter("u", QByteArray::fromStdString(account.user)) +
                 Parameter("p", "enc:" + QByteArray::fromStdString(account.password).toHex());
    }
    return QUrl::fromEncoded(QByteArray::fromStdString(account.address) + "/rest/ping.view?" +
                             query);
}

// What failed below the Subsonic API, in words without the address.
std::string TransportFailure(QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200) return "服务器回答 HTTP " + std::to_string(status);
    switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return "服务器拒绝连接";
        case QNetworkReply::HostNotFoundError:
            return "找不到服务器";
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return "服务器没有回应";
        case QNetworkReply::SslHandshakeFailedError:
            return "无法与服务器建立安全连接";
        default:
            return "无法连接服务器(错误 " + std::to_string(reply.error()) + ")";
    }
}
}  // namespace

void SubsonicPing::Ping(const SubsonicAccount& account, Done done) {
    Send(account, account.apiKey.empty(), std::move(done));
}

void SubsonicPing::Send(const SubsonicAccount& account, bool token, Done done) {
    QNetworkRequest request(PingAddress(account, token));
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = manager_.get(request);
    auto untrusted = std::make_shared<std::string>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply, untrusted, pin = account.pinnedSha256](const QList<QSslError>& e) {
                         const std::string seen = CertificateSha256(*reply);
                         if (!pin.empty() && seen == pin)
                             reply->ignoreSslErrors(e);
                         else
                             *untrusted = seen;
                     });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [this, reply, untrusted, account, token, done] {
            reply->deleteLater();
            ServerTestOutcome outcome;
            if (!untrusted->empty()) {
                outcome.message = "服务器的证书不受信任";
                outcome.untrustedSha256 = *untrusted;
                return done(outcome);
            }
            const QJsonObject answer =
                QJsonDocument::fromJson(reply->readAll()).object()["subsonic-response"].toObject();
            if (answer.isEmpty()) {
                outcome.message = reply->error() == QNetworkReply::NoError
                                      ? "服务器的回答不是 Subsonic 的回答"
                                      : TransportFailure(*reply);
                return done(outcome);
            }
            const QJsonObject error = answer["error"].toObject();
            const int code = error["code"].toInt();
            if (token && (code == 10 || code == 41)) return Send(account, false, done);
            outcome.ok = answer["status"].toString() == "ok";
            outcome.message = outcome.ok ? "连接成功(Subsonic API " +
                                               answer["version"].toString().toStdString() + ")"
                                         : error["message"].toString().toStdString();
            done(outcome);
        });
}
