/*
 * Reads a Subsonic server's JSON answers. ReadSubsonicAnswer sorts a body into one of four kinds:
 * nothing, not under "subsonic-response", status ok, or an error with its code and shortened
 * message. SubsonicItems and SubsonicId even out servers that send one object for a list or
 * numbers for ids. SubsonicSong builds a list row's SongRef from a "child" object, its replay
 * gains included.
 */
#include "catalogue/subsonic_answer.h"

#include <QJsonDocument>
#include <optional>

#include "catalogue/song_resolver.h"
#include "catalogue/text.h"

namespace {

// Only a JSON number counts: a missing key or a number sent as text gives nullopt.
std::optional<double> Number(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// OpenSubsonic's replayGain. baseGain is left out: it is the Opus header's output gain, which
// the decoder applies already. A peak must be positive to hold a gain down.
ReportedGain ReplayGainOf(const QJsonObject& child) {
    const QJsonObject gain = child.value("replayGain").toObject();
    const auto peak = [&gain](const char* key) {
        const std::optional<double> value = Number(gain, key);
        // A zero or negative peak reads as absent, e.g. trackPeak 0 gives nullopt.
        return value && *value > 0 ? value : std::nullopt;
    };
    return {Number(gain, "trackGain"), Number(gain, "albumGain"), peak("trackPeak"),
            peak("albumPeak"), Number(gain, "fallbackGain")};
}

}  // namespace

SubsonicAnswer ReadSubsonicAnswer(const std::string& body) {
    SubsonicAnswer answer;
    // An empty body leaves kind Nothing and code -1.
    if (body.empty()) {
        answer.message = "服务器没有答复";
        return answer;
    }
    // Text that is not a JSON object yields an empty object, so it ends as NotSubsonic.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
    answer.response = document.object().value("subsonic-response").toObject();
    if (answer.response.isEmpty()) {
        answer.kind = SubsonicAnswer::NotSubsonic;
        answer.message = "服务器的答复不是 Subsonic 的答复";
        return answer;
    }
    if (answer.response.value("status").toString() == "ok") {
        answer.kind = SubsonicAnswer::Ok;
        answer.ok = true;
        return answer;
    }
    answer.kind = SubsonicAnswer::Error;
    const QJsonObject error = answer.response.value("error").toObject();
    // An error without a code reads as 0.
    answer.code = error.value("code").toInt(0);
    answer.message =
        ShortenedText(error.value("message").toString().toStdString(), kServerMessageChars);
    // With no message the code is shown instead, e.g. code 40 gives the fixed prefix followed by
    // "40".
    if (answer.message.empty()) answer.message = "错误 " + std::to_string(answer.code);
    return answer;
}

QJsonArray SubsonicItems(const QJsonValue& value) {
    if (value.isArray()) return value.toArray();
    if (value.isObject()) return QJsonArray{value};
    return {};
}

std::string SubsonicId(const QJsonValue& value) {
    if (value.isString()) return value.toString().toStdString();
    // A numeric id is written as an integer, e.g. 42 becomes "42".
    if (value.isDouble()) return QString::number(value.toInteger()).toStdString();
    return {};
}

SongRef SubsonicSong(const QJsonObject& child) {
    SongRef song;
    song.id = SubsonicId(child.value("id"));
    song.title = child.value("title").toString().toStdString();
    song.singer = child.value("artist").toString().toStdString();
    if (song.singer.empty()) song.singer = kNoSinger;
    song.suffix = child.value("suffix").toString().toStdString();
    // A negative or missing size leaves song.size as it was.
    if (const QJsonValue size = child.value("size"); size.isDouble() && size.toDouble() >= 0)
        song.size = size.toInteger();
    if (const QJsonValue length = child.value("duration"); length.isDouble())
        song.length = length.toDouble();
    song.albumKey = SubsonicId(child.value("albumId"));
    song.disc = child.value("discNumber").toInt(0);
    song.track = child.value("track").toInt(0);
    song.gain = ReplayGainOf(child);
    return song;
}
