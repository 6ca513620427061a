#include <QUrl>

#include "app/tamboro_app.h"

// One song plays at a time: a queue would be a feature of its own, so the rest are named to the
// user rather than dropped in silence.
void TamboroApp::PlayGivenAddresses(const QStringList& addresses) {
    if (addresses.isEmpty()) return;
    transport.PlayUri(QUrl(addresses.front()));
    std::vector<std::string> rest;
    for (qsizetype i = 1; i < addresses.size(); ++i) rest.push_back(addresses[i].toStdString());
    notices.NotPlayed(rest);
}
