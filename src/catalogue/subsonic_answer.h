#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <string>

#include "catalogue/catalogue_source.h"

// Reading a Subsonic server's JSON answers. Servers differ: a single result may be an object
// instead of an array, an empty result leaves its key out, ids may be numbers or strings.

struct SubsonicAnswer {
    // What came: the API's success or error, nothing at all, or something not the API's.
    enum Kind { Ok, Error, Nothing, NotSubsonic };
    Kind kind = Nothing;
    bool ok = false;
    int code = -1;         // the server's error code; -1 when the answer was not one at all
    std::string message;   // the server's message (bounded), or why the answer could not be read
    QJsonObject response;  // "subsonic-response"
};

// The longest server message kept: a message box shows it whole.
constexpr size_t kServerMessageChars = 300;

SubsonicAnswer ReadSubsonicAnswer(const std::string& body);

// The items under `value`: an array's objects, or a single object as one item.
QJsonArray SubsonicItems(const QJsonValue& value);

// An id as text, whether the server wrote a string or a number.
std::string SubsonicId(const QJsonValue& value);

// A song ("child") as a list row shows it, with its place on its album and the gains the server
// read from its tags; a song without an artist shows "Orvanta".
SongRef SubsonicSong(const QJsonObject& child);
