#include "views/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopUrlOpener::Open(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}
