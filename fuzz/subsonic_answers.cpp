// The client's reading of a Subsonic server's JSON answers: the answer's kind, the server's
// message, the items of a list (an array, a single object or nothing) and a song as a row shows
// it, and the text helpers that bound and fold what is shown. Besides not crashing: a kind fits
// what was read, a message stays bounded and is whole UTF-8, and folding gives valid UTF-8.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/subsonic_answer.h"
#include "catalogue/text.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

bool WholeUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

// At most `chars` characters, and "…" after them.
bool Bounded(const std::string& text, size_t chars) {
    return static_cast<size_t>(QString::fromStdString(text).size()) <= chars + 1;
}

void CheckSongs(const QJsonValue& list) {
    for (const QJsonValue& item : SubsonicItems(list)) {
        const SongRef song = SubsonicSong(item.toObject());
        Require(!song.singer.empty());
        Require(song.size >= 0 || song.size == SongRef{}.size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const SubsonicAnswer answer = ReadSubsonicAnswer(body);
    Require(answer.ok == (answer.kind == SubsonicAnswer::Ok));
    Require((answer.kind == SubsonicAnswer::Nothing) == body.empty());
    Require(answer.ok || !answer.message.empty());
    if (answer.kind == SubsonicAnswer::Error) {
        Require(Bounded(answer.message, kServerMessageChars));
        Require(WholeUtf8(answer.message));
    }
    if (answer.ok) {
        // Every list a command reads, wherever the answer put it.
        for (const char* key : {"searchResult3", "randomSongs", "songsByGenre", "album"})
            CheckSongs(answer.response.value(key).toObject().value("song"));
        for (const QJsonValue& item : SubsonicItems(answer.response.value("artist")))
            Require(SubsonicId(item.toObject().value("id")).size() < body.size() + 24);
    }

    const std::string shortened = ShortenedText(body, 40);
    Require(Bounded(shortened, 40));
    Require(shortened.size() <= body.size() + 3 || !WholeUtf8(body));
    Require(WholeUtf8(FoldedForSearch(body)));
    return 0;
}
