/*
 * Turns a browse request into a JSON page of singers, albums or songs. The query's offset, limit,
 * filter and singer are read and percent-decoded first, then the Browser is asked for one page.
 * PageJson wraps that page's rows with its total, and a lambda for each kind writes one row.
 * Malformed paging numbers answer 400, an unknown kind answers 404, and an unknown sort column
 * answers 400.
 */
#include "browse_answers.h"

#include <cstdio>

#include "text.h"

namespace catalogue {

namespace {

// Gives the named parameter percent-decoded, or nothing when the query lacks it, so an absent
// parameter stays distinct from an empty one.
std::optional<std::string> Decoded(std::string_view query, std::string_view name) {
    std::string_view raw;
    if (!QueryParam(query, name, raw)) return std::nullopt;
    return PercentDecode(raw);
}

// A paging number; `fallback` when absent, nothing when malformed.
std::optional<size_t> Number(std::string_view query, std::string_view name, size_t fallback) {
    std::string_view raw;
    // An absent number takes the fallback. One that is present but not decimal, such as
    // "offset=x", yields nothing, and the caller answers that with 400.
    if (!QueryParam(query, name, raw)) return fallback;
    uint32_t value;
    if (!ParseDecimal(raw, value)) return std::nullopt;
    return value;
}

Reply Json(std::string body) {
    Reply r;
    r.contentType = "application/json";
    r.body = std::move(body);
    return r;
}

// Builds {"total":N,"<field>":[row,row]}. `write` appends one row's JSON, and commas go only
// between rows, so an empty page gives an empty array.
template <class Row, class Write>
std::string PageJson(const Page<Row>& page, std::string_view field, Write&& write) {
    std::string out =
        "{\"total\":" + std::to_string(page.total) + ",\"" + std::string(field) + "\":[";
    for (size_t i = 0; i < page.rows.size(); ++i) {
        if (i > 0) out += ',';
        write(out, page.rows[i]);
    }
    return out + "]}";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

Reply BrowseAnswer(const Browser& browser, std::string_view what, std::string_view query) {
    const auto offset = Number(query, "offset", 0);
    const auto limit = Number(query, "limit", 100);
    if (!offset || !limit) return Status(400, "offset and limit must be decimal numbers");
    // The requested limit is capped, so limit=1000 yields at most kMaxBrowseRows, that is 500
    // rows.
    const size_t rows = std::min(*limit, kMaxBrowseRows);
    const std::string filter = Decoded(query, "filter").value_or("");
    const auto singer = Decoded(query, "singer");
    if (what == "singers") {
        return Json(PageJson(browser.Singers(filter, *offset, rows), "singers",
                             [](std::string& out, const SingerEntry& s) {
                                 out += "{\"name\":" + JsonString(s.name) +
                                        ",\"songs\":" + std::to_string(s.songs) + "}";
                             }));
    }
    if (what == "albums") {
        return Json(PageJson(
            browser.Albums(singer, filter, *offset, rows), "albums",
            [&browser](std::string& out, const AlbumEntry& a) {
                // The cover id may name no song, and then coverFile is written as an empty string.
                const Song* cover = browser.catalogue().Find(a.cover);
                out += "{\"name\":" + JsonString(a.name) + ",\"singer\":" + JsonString(a.singer) +
                       ",\"year\":" + std::to_string(a.year) +
                       ",\"songs\":" + std::to_string(a.songs) +
                       ",\"cover\":" + std::to_string(a.cover) +
                       ",\"coverFile\":" + JsonString(cover ? cover->file : std::string()) + "}";
            }));
    }
    if (what != "songs") return Status(404, "not found");
    SongQuery songs{singer, Decoded(query, "album"), filter};
    // Without a sort parameter the query keeps its default sort; a name that SortKeyNamed rejects
    // ends the request with 400.
    if (const auto sort = Decoded(query, "sort")) {
        const auto key = SortKeyNamed(*sort);
        if (!key) return Status(400, "unknown sort column");
        songs.sort = *key;
    }
    // Any order value other than "desc", including none at all, sorts ascending.
    songs.descending = Decoded(query, "order") == "desc";
    songs.offset = *offset;
    songs.limit = rows;
    return Json(PageJson(browser.Songs(songs), "songs", [](std::string& out, const Song* s) {
        out += "{\"id\":" + std::to_string(s->id) + ",\"title\":" + JsonString(s->title) +
               ",\"singer\":" + JsonString(s->singer) + ",\"album\":" + JsonString(s->album) +
               ",\"track\":" + std::to_string(s->track) + ",\"year\":" + std::to_string(s->year) +
               ",\"genre\":" + JsonString(s->genre) + ",\"length\":" + std::to_string(s->length) +
               ",\"type\":" + JsonString(FileType(s->file)) +
               ",\"size\":" + std::to_string(s->stamp.size) + ",\"path\":" + JsonString(s->file) +
               "}";
    }));
}

}  // namespace catalogue
