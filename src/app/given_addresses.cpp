#include <QUrl>

#include "app/tamboro_app.h"
#include "state/local_paths.h"

// The local files become rows. An http/https address plays only where no file was given: one
// song plays at a time, so the rest are named to the user rather than dropped in silence.
void TamboroApp::PlayGivenAddresses(const QStringList& addresses) {
    std::vector<std::string> files, rest;
    for (const QString& address : addresses) {
        const QUrl url(address);
        if (url.isLocalFile())
            files.push_back(LocalPathOfUrl(url));
        else
            rest.push_back(address.toStdString());
    }
    transport.AddLocalFiles(files);
    if (files.empty() && !rest.empty()) {
        transport.PlayUri(QUrl(QString::fromStdString(rest.front())));
        rest.erase(rest.begin());
    }
    notices.NotPlayed(rest);
}
