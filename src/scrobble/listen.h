#pragma once

#include <QJsonObject>
#include <cstdint>
#include <string>

// One song heard: what the services are told of it.
struct Listen {
    std::string artist, title, album;
    int lengthSeconds = 0;   // 0 when not known
    int64_t listenedAt = 0;  // when it began playing, seconds since 1970 UTC

    bool operator==(const Listen&) const = default;
};

QJsonObject ListenToJson(const Listen& listen);
Listen ListenFromJson(const QJsonObject& object);
