#include <QUrl>

#include "app/command_line.h"
#include "app/tamboro_app.h"
#include "state/local_paths.h"

// The local files become rows. An http/https address plays only where no file was given: one
// song plays at a time, so the rest are named to the user rather than dropped in silence.
void TamboroApp::PlayGivenAddresses(const QStringList& given) {
    QStringList addresses = given;
    const bool enqueue = !addresses.isEmpty() && addresses.front() == kEnqueueMark;
    if (enqueue) addresses.removeFirst();
    std::vector<std::string> files, rest;
    for (const QString& address : addresses) {
        const QUrl url(address);
        if (url.isLocalFile())
            files.push_back(LocalPathOfUrl(url));
        else
            rest.push_back(address.toStdString());
    }
    if (enqueue) {
        // Web addresses join the queue as they are.
        files.insert(files.end(), rest.begin(), rest.end());
        queueControl.Enqueue(files);
        return;
    }
    transport.AddLocalFiles(files);
    if (files.empty() && !rest.empty()) {
        transport.PlayUri(QUrl(QString::fromStdString(rest.front())));
        rest.erase(rest.begin());
    }
    notices.NotPlayed(rest);
}
