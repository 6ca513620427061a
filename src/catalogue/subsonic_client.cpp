#include "catalogue/subsonic_client.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>

#include "catalogue/subsonic_answer.h"
#include "playback/settings_store.h"

namespace {

constexpr char kFixedParams[] = "f=json&c=tamboro&v=1.16.1";
// Servers that take no token: Supysonic answers 10 (a required parameter is missing), LDAP and
// others 41 (token authentication not supported).
constexpr int kMissingParameter = 10;
constexpr int kNoTokens = 41;
// The errors that refuse a login: a parameter missing, and 40 to 44 (wrong credentials, a way of
// logging in not supported or conflicting, a wrong API key).
bool RefusesLogin(int code) {
    return code == kMissingParameter || (code >= 40 && code <= 44);
}
// How the ways to log in are written in Zendrik.ini. The password's name says that the user
// agreed to it: a "password" kept by earlier versions, which never asked, is asked again.
constexpr std::pair<SubsonicClient::Login, const char*> kLoginNames[] = {
    {SubsonicClient::Login::ApiKey, "apiKey"},
    {SubsonicClient::Login::Token, "token"},
    {SubsonicClient::Login::Password, "agreedPassword"}};

constexpr char kPasswordOverHttp[] =
    "登录失败:服务器不接受令牌,只接受密码本身;http 连接不加密,密码不经它发送,请改用 https 地址";
constexpr char kPasswordNotAllowed[] = "登录失败:服务器不接受令牌,只接受密码本身;没有同意发送密码";

std::string Encoded(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

}  // namespace

SubsonicFailure SubsonicClient::Unanswered(const SubsonicAnswer& answer,
                                           const std::string& transport) const {
    if (requests_.CertificateRefused(account_.address))
        return {SubsonicFailure::Certificate, transport};
    if (!transport.empty()) return {SubsonicFailure::NoAnswer, transport};
    return {answer.kind == SubsonicAnswer::NotSubsonic ? SubsonicFailure::NotSubsonic
                                                       : SubsonicFailure::NoAnswer,
            answer.message};
}

std::string SubsonicClient::PlainAddress(const std::string& method, const Params& params) const {
    std::string address = account_.address + "/rest/" + method + "?";
    for (const auto& [name, value] : params) address += name + "=" + Encoded(value) + "&";
    return address + kFixedParams;
}

std::string SubsonicClient::Credentials() {
    if (login_ == Login::ApiKey) return "&apiKey=" + Encoded(account_.apiKey);
    const std::string user = "&u=" + Encoded(account_.user);
    if (login_ == Login::Password)
        return user +
               "&p=enc:" + QByteArray::fromStdString(account_.password).toHex().toStdString();
    quint32 random[3];
    QRandomGenerator::system()->fillRange(random);
    const std::string salt =
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex().toStdString();
    const std::string token =
        QCryptographicHash::hash(QByteArray::fromStdString(account_.password + salt),
                                 QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    return user + "&t=" + token + "&s=" + salt;
}

std::string SubsonicClient::ShownAddress(const std::string& address) const {
    if (address.rfind(account_.address + "/rest/", 0) != 0) return address;
    // Values are percent-encoded, so these markers only begin the credentials.
    for (const char* marker : {"&u=", "&apiKey="})
        if (const size_t at = address.find(marker); at != std::string::npos)
            return address.substr(0, at);
    return address;
}

bool SubsonicClient::HaveSecret(const Failed& failed) {
    if (!secretRead_) {
        secretRead_ = true;
        if (const std::optional<SubsonicSecret> secret =
                secret_ ? secret_(account_) : std::nullopt) {
            account_.password = secret->password;
            account_.apiKey = secret->apiKey;
        }
    }
    if (!account_.password.empty() || !account_.apiKey.empty()) return true;
    failed({SubsonicFailure::NoSecret,
            "没有 " + account_.user + " 在 " + account_.address + " 的密码"});
    return false;
}

void SubsonicClient::Probe(Purpose purpose, std::function<void()> then, Failed failed,
                           std::function<void()> replaced) {
    // Extensions are public: asked without credentials. A server without them answers an
    // error, which only means it offers none; a server that does not answer at all is away,
    // and the call is not sent after it to wait as long again.
    requests_.FetchReply(
        purpose, PlainAddress("getOpenSubsonicExtensions", {}),
        [this, then = std::move(then), failed = std::move(failed)](const std::string& body,
                                                                   const std::string& transport) {
            const SubsonicAnswer answer = ReadSubsonicAnswer(body);
            if (answer.kind == SubsonicAnswer::Nothing && !transport.empty())
                return failed(Unanswered(answer, transport));
            probed_ = true;
            if (answer.ok) {
                for (const QJsonValue& item :
                     SubsonicItems(answer.response.value("openSubsonicExtensions")))
                    extensions_.insert(item.toObject().value("name").toString().toStdString());
            }
            login_ = Remembered();
            remembered_ = login_ != Login::Unknown;
            if (!remembered_) login_ = FirstTry();
            then();
        },
        std::move(replaced));
}

SubsonicClient::Login SubsonicClient::FirstTry() const {
    // A key alone is tried even where it is not listed: the server's answer says why not.
    const bool key = !account_.apiKey.empty();
    return key && (Offers("apiKeyAuth") || account_.password.empty()) ? Login::ApiKey
                                                                      : Login::Token;
}

std::string SubsonicClient::MemoryKey() const {
    // One key per server and user; encoded, so that no slash in the address opens a group.
    return "SubsonicLogin/" + Encoded(account_.user + "@" + account_.address);
}

SubsonicClient::Login SubsonicClient::Remembered() const {
    if (!settings_) return Login::Unknown;
    const std::string name = settings_->ReadText(MemoryKey());
    for (const auto& [login, text] : kLoginNames) {
        const bool usable = login == Login::ApiKey ? !account_.apiKey.empty()
                                                   : !account_.password.empty() &&
                                                         (login != Login::Password || Encrypted());
        if (name == text && usable) return login;
    }
    return Login::Unknown;
}

void SubsonicClient::Remember(Login login) {
    remembered_ = false;
    for (const auto& [kept, text] : kLoginNames)
        if (kept == login && settings_ && settings_->ReadText(MemoryKey()) != text)
            settings_->WriteText(MemoryKey(), text);
}

void SubsonicClient::Call(Purpose purpose, const std::string& method, const Params& params, Ok ok,
                          Failed failed, std::function<void()> replaced) {
    if (!HaveSecret(failed)) return;
    if (!probed_) {
        Probe(
            purpose,
            [this, purpose, method, params, ok, failed, replaced] {
                Send(purpose, method, params, ok, failed, replaced);
            },
            failed, replaced);
        return;
    }
    Send(purpose, method, params, std::move(ok), std::move(failed), std::move(replaced));
}

void SubsonicClient::Send(Purpose purpose, const std::string& method, const Params& params, Ok ok,
                          Failed failed, std::function<void()> replaced) {
    const Login tried = login_;
    requests_.FetchReply(
        purpose, PlainAddress(method, params) + Credentials(),
        [this, purpose, method, params, ok, failed, replaced, tried](const std::string& body,
                                                                     const std::string& transport) {
            const SubsonicAnswer answer = ReadSubsonicAnswer(body);
            if (answer.ok) {
                Remember(tried);
                return ok(answer.response);
            }
            if (answer.kind != SubsonicAnswer::Error) return failed(Unanswered(answer, transport));
            if (tried == login_ && remembered_ && RefusesLogin(answer.code)) {
                // What worked before no longer does: found out again as on first contact.
                remembered_ = false;
                login_ = FirstTry();
                return Send(purpose, method, params, ok, failed, replaced);
            }
            if (tried == Login::Token &&
                (answer.code == kMissingParameter || answer.code == kNoTokens)) {
                if (!MaySendPassword())
                    return failed({SubsonicFailure::LoginRefused,
                                   Encrypted() ? kPasswordNotAllowed : kPasswordOverHttp});
                login_ = Login::Password;
                return Send(purpose, method, params, ok, failed, replaced);
            }
            if (RefusesLogin(answer.code))
                return failed({SubsonicFailure::LoginRefused, "登录失败:" + answer.message});
            failed({SubsonicFailure::ServerError, answer.message});
        },
        replaced);
}

bool SubsonicClient::Encrypted() const {
    return QUrl(QString::fromStdString(account_.address)).scheme() == "https";
}

bool SubsonicClient::MaySendPassword() {
    if (!Encrypted()) return false;
    // Asked once a run; a call that meets the question still open does not ask again.
    if (consented_ == Consent::Unasked && consent_) {
        consented_ = Consent::Asking;
        consented_ = consent_(account_) ? Consent::Agreed : Consent::Refused;
    }
    return consented_ == Consent::Agreed;
}

void SubsonicClient::Settle(Purpose purpose, std::function<void()> then, Failed failed) {
    const uint64_t wait = ++waits_[purpose];
    if (login_ != Login::Unknown && probed_) return then();
    Call(
        purpose, "ping", {},
        [this, purpose, wait, then = std::move(then)](const QJsonObject&) {
            if (wait == waits_[purpose]) then();
        },
        std::move(failed));
}

void SubsonicClient::Drop(Purpose purpose) {
    ++waits_[purpose];
    requests_.Drop(purpose);
}

void SubsonicClient::Address(
    Purpose purpose, const std::string& method, const Params& params,
    std::function<void(const std::string& used, const std::string& shown)> then, Failed failed) {
    Settle(
        purpose,
        [this, method, params, then = std::move(then)] {
            const std::string shown = PlainAddress(method, params);
            then(shown + Credentials(), shown);
        },
        std::move(failed));
}
