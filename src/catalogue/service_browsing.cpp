/*
 * Answers the browsing calls from the catalogue service's JSON endpoints. Url builds each address
 * with paging and the escaped filter and singer. fetches_ runs the request and passes the body and
 * failure to a reader lambda, and ReadPage turns the answer into a Page, using a row maker for
 * each type. Each call returns the ticket that fetches_ gives.
 */
#include "catalogue/service_browsing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Indexed by Column's order, so the two must change together. For example, Column::Length is 4,
// which gives "&sort=length".
constexpr const char* kSortNames[] = {"track",  "title", "singer", "album",
                                      "length", "year",  "genre",  "type"};

// Percent-encodes everything but the unreserved characters, so "a&b c" becomes "a%26b%20c" and
// cannot break the query.
std::string Escaped(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::string Text(const QJsonObject& object, const char* key) {
    return object.value(key).toString().toStdString();
}

// The page's rows as `row` makes them from each object of the array `field`.
template <class Row, class Make>
LibraryBrowsing::Page<Row> ReadPage(const std::string& body, const std::string& failure,
                                    const char* field, Make&& row) {
    LibraryBrowsing::Page<Row> page;
    page.failure = failure;
    // A fetch failure passes straight through as the page's failure, with no rows.
    if (!failure.empty()) return page;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    // Text that is not a JSON object reads as an empty object, so a missing total is what marks an
    // unreadable answer.
    if (!answer.contains("total")) {
        page.failure = "曲库服务的回答无法读取";
        return page;
    }
    page.total = answer.value("total").toInteger();
    // A missing or non-array field gives an empty list: the page has its total but no rows.
    for (const QJsonValue value : answer.value(field).toArray())
        page.rows.push_back(row(value.toObject()));
    return page;
}

}  // namespace

std::string ServiceBrowsing::Url(const char* what, const Query& query, int offset,
                                 int limit) const {
    std::string url = "http://" + endpoints_.host + "/api/" + what +
                      "?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
    if (!query.filter.empty()) url += "&filter=" + Escaped(query.filter);
    if (query.singer) url += "&singer=" + Escaped(*query.singer);
    return url;
}

LibraryBrowsing::Ticket ServiceBrowsing::Singers(const Query& query, int offset, int limit,
                                                 std::function<void(Page<Singer>)> done) {
    // The singer list ignores the query's singer; only the filter narrows it.
    Query any = query;
    any.singer.reset();
    return fetches_.Fetch<Page<Singer>>(
        Url("singers", any, offset, limit),
        [](const std::string& body, const std::string& failure) {
            return ReadPage<Singer>(body, failure, "singers", [](const QJsonObject& o) {
                // albums is not read and stays -1, not known.
                return Singer{Text(o, "name"), o.value("songs").toInteger()};
            });
        },
        std::move(done));
}

LibraryBrowsing::Ticket ServiceBrowsing::Albums(const Query& query, int offset, int limit,
                                                std::function<void(Page<Album>)> done) {
    return fetches_.Fetch<Page<Album>>(
        Url("albums", query, offset, limit),
        [](const std::string& body, const std::string& failure) {
            return ReadPage<Album>(body, failure, "albums", [](const QJsonObject& o) {
                return Album{Text(o, "name"),
                             Text(o, "singer"),
                             o.value("year").toInt(),
                             o.value("songs").toInteger(),
                             std::to_string(o.value("cover").toInteger()),
                             Text(o, "coverFile")};
            });
        },
        std::move(done));
}

LibraryBrowsing::Ticket ServiceBrowsing::Songs(const Query& query, int offset, int limit,
                                               std::function<void(Page<Song>)> done) {
    // Only songs add album, sort and order; Url has already added the singer and filter.
    std::string url = Url("songs", query, offset, limit);
    if (query.album) url += "&album=" + Escaped(*query.album);
    url += std::string("&sort=") + kSortNames[static_cast<int>(query.sort)];
    if (query.descending) url += "&order=desc";
    return fetches_.Fetch<Page<Song>>(
        url,
        [](const std::string& body, const std::string& failure) {
            return ReadPage<Song>(body, failure, "songs", [](const QJsonObject& o) {
                Song song;
                song.ref.id = std::to_string(o.value("id").toInteger());
                song.ref.title = Text(o, "title");
                song.ref.singer = Text(o, "singer");
                song.ref.suffix = Text(o, "type");
                // A missing size reads as -1.
                song.ref.size = o.value("size").toInteger(-1);
                song.ref.length = o.value("length").toDouble();
                // A missing length reads as 0.0, so a missing, zero or negative length all become
                // -1.
                if (song.ref.length <= 0) song.ref.length = -1;
                song.ref.path = Text(o, "path");
                song.album = Text(o, "album");
                song.genre = Text(o, "genre");
                song.type = song.ref.suffix;
                song.track = o.value("track").toInt();
                song.year = o.value("year").toInt();
                // A song's cover is asked for by the song's own id.
                song.cover = song.ref.id;
                return song;
            });
        },
        std::move(done));
}

LibraryBrowsing::Ticket ServiceBrowsing::Cover(const std::string& cover,
                                               std::function<void(std::string)> done) {
    return fetches_.Fetch<std::string>(
        "http://" + endpoints_.host + "/api/cover?id=" + Escaped(cover),
        [](const std::string& body, const std::string& failure) {
            // Any failure gives empty bytes, the same as no picture.
            return failure.empty() ? body : std::string();
        },
        std::move(done));
}
