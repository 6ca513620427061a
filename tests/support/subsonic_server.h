/*
 * Serves the Subsonic REST methods that a client calls, from songs and settings held in public
 * fields that a test may change at any time, since each request reads them afresh. The constructor
 * routes each method under /rest/ to Answer, and the route lambdas capture this, so the object
 * must outlive every request the fixture serves. Answer lists OpenSubsonic extensions without a
 * login. Any other call passes Refusal's login checks and the per-method failures. The method's
 * content is then built and wrapped by Body in the subsonic-response envelope.
 */
#pragma once

// A Subsonic server on the loopback HTTP fixture, answering as Supysonic 0.7 does (JSON, ids as
// UUID-like strings, empty lists left out, no token logins: error 10) unless told to behave like
// another server: token logins, error 41 for tokens, OpenSubsonic extensions and API keys, single
// results as objects, a method that fails.

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/http_fixture.h"

// Ids are derived from names, so every song by the same artist shares one artist id and every song
// on the same album shares one album id: artist "甲" gives "ar-甲".
struct ServerSong {
    std::string id, title, artist, album, genre, suffix = "mp3";
    int year = 2000;
    long long size = 1000;
    int duration = 60;
    int track = 0;             // left out when 0
    QJsonObject replayGain{};  // OpenSubsonic's; left out when empty
    std::string artistId() const { return "ar-" + artist; }
    std::string albumId() const { return "al-" + album; }
};

class SubsonicServer {
  public:
    // Accepted checks t against Md5(password + s). MissingParameter answers a token login with
    // error 10 for 'p', and NotSupported answers it with error 41.
    enum class Tokens { Accepted, MissingParameter, NotSupported };
    struct Failure {
        int code;
        std::string message;
    };

    SubsonicServer(HttpFixture& http, std::string user, std::string password)
        : user_(std::move(user)), password_(std::move(password)) {
        for (const char* method :
             {"ping", "getOpenSubsonicExtensions", "search3", "getArtist", "getAlbum",
              "getRandomSongs", "getGenres", "getSongsByGenre", "getAlbumList2", "getArtists",
              "getLyrics", "getLyricsBySongId", "scrobble"})
            http.route(std::string("/rest/") + method,
                       [this, method](const httplib::Request& req, httplib::Response& res) {
                           // Refusals and failures come back in this JSON body too, as status
                           // "failed" with an error object.
                           res.set_content(Answer(method, req), "application/json");
                       });
    }

    Tokens tokens = Tokens::MissingParameter;
    std::vector<std::string> extensions;  // none: the method is unknown, as on Supysonic
    std::string apiKey;
    bool singleAsObject = false;
    std::vector<ServerSong> songs;
    std::map<std::string, Failure> failures;  // by method
    // Number then returns the song total for every count or size parameter, while offsets are
    // still read, so paging still moves on.
    bool countsIgnored = false;  // a hostile server: every list whole, whatever was asked
    std::map<std::string, std::string> lyrics;       // plain lyrics by song title
    std::map<std::string, QJsonArray> syncedLyrics;  // lines by song id

    // Lower-case hex, as toHex gives it, so a test can build the same t for a salt that it picks.
    static std::string Md5(const std::string& text) {
        return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    }

  private:
    // For example, Body({}, &Failure{40, "Wrong username or password"}) gives
    // {"subsonic-response":{"status":"failed","version":"1.10.2","error":{"code":40,"message":"Wrong
    // username or password"}}}, while Body(content) adds status "ok" and the version to content's
    // own keys.
    static std::string Body(const QJsonObject& content, const Failure* failure = nullptr) {
        QJsonObject response = content;
        response["status"] = failure ? "failed" : "ok";
        response["version"] = "1.10.2";
        if (failure)
            response["error"] = QJsonObject{{"code", failure->code},
                                            {"message", QString::fromStdString(failure->message)}};
        return QJsonDocument(QJsonObject{{"subsonic-response", response}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    }

    // A login failure, or nothing when the request may go on.
    std::optional<Failure> Refusal(const httplib::Request& req) const {
        // An apiKey wins over u, p and t: error 42 unless "apiKeyAuth" is among the extensions,
        // error 44 when the key differs.
        if (req.has_param("apiKey")) {
            if (std::count(extensions.begin(), extensions.end(), "apiKeyAuth") == 0)
                return Failure{42, "Authentication mechanism not supported"};
            if (req.get_param_value("apiKey") != apiKey) return Failure{44, "Invalid API key"};
            return std::nullopt;
        }
        // The user is checked before the way of login, so a wrong user gets 40 even when tokens
        // would be refused.
        if (!req.has_param("u")) return Failure{10, "Missing parameter: 'u'"};
        const Failure wrong{40, "Wrong username or password"};
        if (req.get_param_value("u") != user_) return wrong;
        if (req.has_param("t")) {
            if (tokens == Tokens::MissingParameter) return Failure{10, "Missing parameter: 'p'"};
            if (tokens == Tokens::NotSupported)
                return Failure{41, "Token authentication not supported for LDAP users."};
            if (req.get_param_value("t") != Md5(password_ + req.get_param_value("s"))) return wrong;
            return std::nullopt;
        }
        if (!req.has_param("p")) return Failure{10, "Missing parameter: 'p'"};
        std::string p = req.get_param_value("p");
        // A p of "enc:616263" is hex-decoded to "abc" before the comparison, and without the
        // prefix p is compared as sent.
        if (p.rfind("enc:", 0) == 0)
            p = QByteArray::fromHex(QByteArray::fromStdString(p.substr(4))).toStdString();
        if (p != password_) return wrong;
        return std::nullopt;
    }

    // With singleAsObject, a one-element list becomes that element itself, so a client must accept
    // both an array and an object.
    QJsonValue List(const QJsonArray& items) const {
        if (singleAsObject && items.size() == 1) return items.first();
        return items;
    }
    // Empty lists are left out, as Supysonic does.
    void Put(QJsonObject& object, const char* key, const QJsonArray& items) const {
        if (!items.isEmpty()) object[key] = List(items);
    }

    // The parent, bitRate and type are fixed. Track and replayGain appear only when set.
    static QJsonObject Child(const ServerSong& s) {
        QJsonObject child{{"id", QString::fromStdString(s.id)},
                          {"parent", "folder"},
                          {"isDir", false},
                          {"title", QString::fromStdString(s.title)},
                          {"album", QString::fromStdString(s.album)},
                          {"artist", QString::fromStdString(s.artist)},
                          {"size", s.size},
                          {"suffix", QString::fromStdString(s.suffix)},
                          {"duration", s.duration},
                          {"bitRate", 128},
                          {"year", s.year},
                          {"genre", QString::fromStdString(s.genre)},
                          {"albumId", QString::fromStdString(s.albumId())},
                          {"artistId", QString::fromStdString(s.artistId())},
                          {"type", "music"}};
        if (s.track > 0) child["track"] = s.track;
        if (!s.replayGain.isEmpty()) child["replayGain"] = s.replayGain;
        return child;
    }

    // Offset skips matching songs, not all songs, and count caps what is returned. With five
    // matches, offset 2 and count 2, the first two are skipped (seen 0 and 1), the third and
    // fourth are added, and the fifth stops the loop. The default count returns every match.
    template <typename Keep>
    QJsonArray Songs(Keep keep, size_t offset = 0, size_t count = 1000000) const {
        QJsonArray out;
        size_t seen = 0;
        for (const ServerSong& s : songs) {
            if (!keep(s)) continue;
            if (seen++ < offset) continue;
            // The check comes before the append, so a count of 0 gives an empty list.
            if (static_cast<size_t>(out.size()) == count) break;
            out.append(Child(s));
        }
        return out;
    }

    // std::stoul throws on a value that is not a number. With countsIgnored and three songs,
    // songCount=1 gives 3.
    size_t Number(const httplib::Request& req, const char* name, size_t otherwise) const {
        if (countsIgnored && std::string(name) != "songOffset" && std::string(name) != "offset")
            return songs.size();
        return req.has_param(name) ? std::stoul(req.get_param_value(name)) : otherwise;
    }

    std::string Answer(const std::string& method, const httplib::Request& req) const {
        // Listing the extensions needs no login. With no extensions, the request goes on through
        // the login checks and, matching no branch below, gets an "ok" answer with no content.
        if (method == "getOpenSubsonicExtensions" && !extensions.empty()) {
            QJsonArray list;
            for (const std::string& name : extensions)
                list.append(QJsonObject{{"name", QString::fromStdString(name)},
                                        {"versions", QJsonArray{1}}});
            return Body({{"openSubsonic", true}, {"openSubsonicExtensions", list}});
        }
        // A login refusal is answered before any failure set for the method.
        if (const std::optional<Failure> refused = Refusal(req)) return Body({}, &*refused);
        if (const auto failure = failures.find(method); failure != failures.end())
            return Body({}, &failure->second);
        const auto param = [&req](const char* name) { return req.get_param_value(name); };
        QJsonObject content;
        if (method == "search3") {
            const std::string query = param("query");
            QJsonObject result;
            // Songs match on a title substring and artists on an artist substring. Each artist is
            // listed once, capped by artistCount, and no offset is read for artists.
            Put(result, "song",
                Songs([&](const ServerSong& s) { return s.title.find(query) != std::string::npos; },
                      Number(req, "songOffset", 0), Number(req, "songCount", 20)));
            QJsonArray artists;
            std::set<std::string> named;
            for (const ServerSong& s : songs)
                if (s.artist.find(query) != std::string::npos && named.insert(s.artist).second &&
                    static_cast<size_t>(artists.size()) < Number(req, "artistCount", 20))
                    artists.append(QJsonObject{{"id", QString::fromStdString(s.artistId())},
                                               {"name", QString::fromStdString(s.artist)}});
            Put(result, "artist", artists);
            content["searchResult3"] = result;
        } else if (method == "getArtist") {
            // One album per album name among the artist's songs, in the order of songs.
            QJsonObject artist{{"id", QString::fromStdString(param("id"))}};
            QJsonArray albums;
            std::set<std::string> named;
            for (const ServerSong& s : songs)
                if (s.artistId() == param("id") && named.insert(s.album).second)
                    albums.append(QJsonObject{{"id", QString::fromStdString(s.albumId())},
                                              {"name", QString::fromStdString(s.album)}});
            Put(artist, "album", albums);
            content["artist"] = artist;
        } else if (method == "getAlbum") {
            QJsonObject album{{"id", QString::fromStdString(param("id"))}};
            Put(album, "song",
                Songs([&](const ServerSong& s) { return s.albumId() == param("id"); }));
            content["album"] = album;
        } else if (method == "getRandomSongs") {
            // The years default to 0 and 9999. The songs are the first matches in the order of
            // songs, not random ones, up to size (10 by default).
            const int from = req.has_param("fromYear") ? std::stoi(param("fromYear")) : 0;
            const int to = req.has_param("toYear") ? std::stoi(param("toYear")) : 9999;
            QJsonObject random;
            Put(random, "song",
                Songs([&](const ServerSong& s) { return s.year >= from && s.year <= to; }, 0,
                      Number(req, "size", 10)));
            content["randomSongs"] = random;
        } else if (method == "getGenres") {
            // Genres come sorted by name, songs without a genre are not counted, and albumCount is
            // always 1.
            std::map<std::string, int> counts;
            for (const ServerSong& s : songs)
                if (!s.genre.empty()) ++counts[s.genre];
            QJsonArray genres;
            for (const auto& [name, count] : counts)
                genres.append(QJsonObject{{"value", QString::fromStdString(name)},
                                          {"songCount", count},
                                          {"albumCount", 1}});
            QJsonObject list;
            Put(list, "genre", genres);
            content["genres"] = list;
        } else if (method == "getSongsByGenre") {
            QJsonObject list;
            Put(list, "song",
                Songs([&](const ServerSong& s) { return s.genre == param("genre"); },
                      Number(req, "offset", 0), Number(req, "count", 10)));
            content["songsByGenre"] = list;
        } else if (method == "getAlbumList2") {
            QJsonArray albums;
            std::set<std::string> named;
            // The last songs added are on the newest albums.
            for (auto s = songs.rbegin(); s != songs.rend(); ++s)
                if (named.insert(s->album).second &&
                    static_cast<size_t>(albums.size()) < Number(req, "size", 10))
                    albums.append(QJsonObject{{"id", QString::fromStdString(s->albumId())},
                                              {"name", QString::fromStdString(s->album)}});
            QJsonObject list;
            Put(list, "album", albums);
            content["albumList2"] = list;
        } else if (method == "getArtists") {
            // Every artist is in a single index "A", sorted by name. The index itself goes through
            // List, so with singleAsObject it becomes an object.
            std::map<std::string, std::set<std::string>> albums;
            for (const ServerSong& s : songs) albums[s.artist].insert(s.album);
            QJsonArray artists;
            for (const auto& [name, owned] : albums)
                artists.append(QJsonObject{{"id", QString::fromStdString("ar-" + name)},
                                           {"name", QString::fromStdString(name)},
                                           {"albumCount", static_cast<int>(owned.size())}});
            QJsonObject index{{"name", "A"}};
            Put(index, "artist", artists);
            content["artists"] = QJsonObject{{"index", List(QJsonArray{index})}};
        } else if (method == "getLyrics") {
            // Lyrics are looked up by title alone, and the artist is echoed as sent. An unknown
            // title gives an empty lyrics object.
            const auto found = lyrics.find(param("title"));
            content["lyrics"] =
                found == lyrics.end()
                    ? QJsonObject{}
                    : QJsonObject{{"artist", QString::fromStdString(param("artist"))},
                                  {"title", QString::fromStdString(param("title"))},
                                  {"value", QString::fromStdString(found->second)}};
        } else if (method == "getLyricsBySongId") {
            QJsonArray sets;
            // A known id gives one synced set tagged "zh". Otherwise structuredLyrics is an empty
            // array, kept because it does not go through Put.
            if (const auto found = syncedLyrics.find(param("id")); found != syncedLyrics.end())
                sets.append(QJsonObject{{"lang", "zh"}, {"synced", true}, {"line", found->second}});
            content["lyricsList"] = QJsonObject{{"structuredLyrics", sets}};
        }
        // Methods with no branch, such as ping and scrobble, get "ok" with only status and
        // version.
        return Body(content);
    }

    // Compared byte for byte in Refusal, whether the password comes plain, hex-encoded or hashed
    // with a salt.
    std::string user_, password_;
};
