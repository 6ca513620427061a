#include "state/local_paths.h"

std::string LocalPathOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // A fully encoded path is ASCII, so toLatin1 loses nothing before the escapes become raw
    // bytes.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QString UrlOfLocalPath(const std::string& path) {
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded("file://" + encoded).toString(QUrl::FullyEncoded);
}
