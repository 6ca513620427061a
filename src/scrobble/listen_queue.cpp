#include "scrobble/listen_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

ListenQueue::ListenQueue(QString path) : path_(std::move(path)) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue listen : kept["listens"].toArray())
        listens_.push_back(ListenFromJson(listen.toObject()));
    dropped_ = kept["dropped"].toInt();
}

void ListenQueue::Append(const Listen& listen) {
    listens_.push_back(listen);
    Save();
}

void ListenQueue::Remove(const std::vector<size_t>& positions, int invalid) {
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        if (*it < listens_.size()) listens_.erase(listens_.begin() + static_cast<long>(*it));
    dropped_ += invalid;
    Save();
}

void ListenQueue::Save() {
    QJsonArray listens;
    for (const Listen& listen : listens_) listens.append(ListenToJson(listen));
    QDir().mkpath(QFileInfo(path_).path());
    // QSaveFile writes beside the file, flushes it and renames it over the old one.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{"listens", listens}, {"dropped", dropped_}})
                   .toJson(QJsonDocument::Compact));
    file.commit();
}
