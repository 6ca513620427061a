/*
 * Turns a Listen into the JSON object that the queue file stores, one key per field, and back.
 */
#include "scrobble/listen.h"

QJsonObject ListenToJson(const Listen& listen) {
    return {{"artist", QString::fromStdString(listen.artist)},
            {"title", QString::fromStdString(listen.title)},
            {"album", QString::fromStdString(listen.album)},
            {"length", listen.lengthSeconds},
            {"at", static_cast<qint64>(listen.listenedAt)}};
}

// A key that is missing or of the wrong type reads as empty text or zero.
Listen ListenFromJson(const QJsonObject& object) {
    return {object["artist"].toString().toStdString(), object["title"].toString().toStdString(),
            object["album"].toString().toStdString(), object["length"].toInt(),
            object["at"].toInteger()};
}
