/*
 * Parses the "subsonic+" form into an account with address and user. Any other text, a non-http(s)
 * scheme, no host or user, or a password, query or fragment gives nullopt.
 */
#include "catalogue/subsonic_account.h"

#include <QUrl>

namespace {
constexpr char kPrefix[] = "subsonic+";
}  // namespace

std::optional<SubsonicAccount> ParseSubsonicAddress(const std::string& text) {
    if (text.rfind(kPrefix, 0) != 0) return std::nullopt;
    // sizeof counts the closing null, hence the minus one.
    const QUrl url(QString::fromStdString(text.substr(sizeof kPrefix - 1)), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty() ||
        url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    // The kept address loses user info and a trailing slash.
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    SubsonicAccount account;
    account.address = shown.toString(QUrl::FullyEncoded).toStdString();
    account.user = url.userName().toStdString();
    return account;
}
