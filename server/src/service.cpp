/*
 * Answers the catalogue's HTTP requests from an immutable snapshot. Publish builds a Snapshot (the
 * chart answers already rendered, plus a prepared Browser) and swaps it into snapshot_ atomically,
 * so requests read one consistent publish without locking. Handle checks the target and dispatches
 * by path to the song, chart, lyrics, media, cover and browse answers; media and cover re-check
 * that the indexed file is still the one scanned. Keyword counts for the hot page are the only
 * state changed by requests and are guarded by mutex_. Mount puts everything in front of httplib's
 * routing: authorisation, target rewriting, and byte-range answers streamed from files.
 */
#include "service.h"

#include "common/audio_types.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "browse_answers.h"
#include "connection_stream.h"
#include "cover.h"
#include "ranges.h"
#include "scan.h"
#include "text.h"

namespace catalogue {
namespace {

// Every song-location title must end with this tail, and it is stripped before the lookup.
constexpr std::string_view kLocationTail = "$$$$&listenreelect=0";
// Lyrics are read up to 1 << 20 = 1048576 bytes; anything past that is cut off.
constexpr size_t kMaxLyricsBytes = 1 << 20;
// The hot page lists at most 10 searched keywords, then adds top singers until it has 20 entries.
constexpr size_t kHotKeywords = 10;
constexpr size_t kHotEntries = 20;
// Together these keep the keyword table bounded: no key over 100 bytes and no more than 10000
// distinct keys.
constexpr size_t kMaxKeywordBytes = 100;
constexpr size_t kMaxDistinctKeywords = 10000;

// The size is summed first so the answer is built in one allocation. Each song becomes
// "<name>title$$singer</name>\r\n"; an empty list gives an empty body.
std::string ListEntries(const std::vector<const Song*>& songs) {
    constexpr std::string_view open = "<name>", middle = "$$", close = "</name>\r\n";
    size_t size = 0;
    for (const Song* s : songs) {
        size += open.size() + s->title.size() + middle.size() + s->singer.size() + close.size();
    }
    std::string out;
    out.reserve(size);
    for (const Song* s : songs) {
        out.append(open).append(s->title).append(middle).append(s->singer).append(close);
    }
    return out;
}

// The Host header is echoed into the location answer only when it is 1 to 255 letters, digits or
// ".-:[]". Anything else makes the caller fall back to ownAddress_.
bool UsableHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// The extension is lowered in ASCII and its dot dropped before lookup, so "Song.MP3" is looked up
// as "mp3". No extension, or a type without servedAs, gives application/octet-stream.
std::string ContentType(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    const AudioType* type = ext.empty() ? nullptr : AudioTypeOf(std::string_view(ext).substr(1));
    if (type == nullptr || type->servedAs.empty()) return "application/octet-stream";
    return std::string(type->servedAs);
}

// The texts a raw title may stand for, most likely first: the client's own escaping undone,
// the text as it came, and every escape decoded (as another client would mean it).
std::vector<std::string> Readings(std::string_view raw) {
    // The other two readings are added only when they differ from those already listed, so no text
    // is tried twice.
    std::vector<std::string> out{WireDecode(raw)};
    for (std::string reading : {std::string(raw), PercentDecode(raw)}) {
        if (std::find(out.begin(), out.end(), reading) == out.end()) out.push_back(reading);
    }
    return out;
}

// Whether `real` is still the file the scan saw (same device and inode) and has no name
// outside the library: a hard link made since would raise its count of names.
bool SameFileAsScanned(const std::filesystem::path& real, const FileStamp& stamp,
                       bool linkedOutside) {
    // stat follows links. A link count above the stamp's means a name was added since the scan.
    struct stat st {};
    return !linkedOutside && stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == stamp.device && st.st_ino == stamp.inode && st.st_nlink <= stamp.links;
}

}  // namespace

CatalogueService::CatalogueService(std::shared_ptr<const Catalogue> catalogue,
                                   std::string ownAddress, const std::filesystem::path& library)
    : ownAddress_(std::move(ownAddress)) {
    std::error_code ec;
    // With an error_code, a failed canonical leaves library_ empty instead of throwing.
    if (!library.empty()) library_ = std::filesystem::canonical(library, ec);
    Publish(std::move(catalogue));
}

// Everything is built before the single store, so a request that loads snapshot_ sees either the
// old snapshot or the new one, never a half-built one.
void CatalogueService::Publish(std::shared_ptr<const Catalogue> catalogue) {
    auto snapshot = std::make_shared<Snapshot>();
    for (const uint32_t id : catalogue->ChartIds()) {
        snapshot->chartAnswers.emplace(id, ListEntries(catalogue->Chart(id)));
    }
    // The browse groups and their default order are worked out here, away from any request.
    auto browser = std::make_shared<Browser>(catalogue);
    browser->Prepare();
    snapshot->browser = std::move(browser);
    snapshot->catalogue = std::move(catalogue);
    snapshot_.store(std::move(snapshot));
}

bool CatalogueService::Admits(std::string_view authorization) const {
    if (secret_.empty()) return true;
    constexpr std::string_view scheme = "Bearer ";
    if (!authorization.starts_with(scheme)) return false;
    // The scheme must match exactly; the token is everything after "Bearer ".
    const auto given = authorization.substr(scheme.size());
    // Every byte is compared whatever the others hold, so the time taken tells nothing.
    unsigned char differ = given.size() == secret_.size() ? 0 : 1;
    for (size_t i = 0; i < secret_.size(); ++i) {
        differ |= static_cast<unsigned char>(secret_[i] ^ (i < given.size() ? given[i] : 0));
    }
    return differ == 0;
}

Reply CatalogueService::Handle(std::string_view method, std::string_view target,
                               std::string_view host, bool tokenHolder) {
    // Checked in this order: length, then method, then the leading slash. The 414 therefore comes
    // before any parsing.
    if (target.size() > kMaxTargetBytes) return Status(414, "request target too long");
    if (method != "GET" && method != "HEAD") return Status(405, "only GET is served");
    if (target.empty() || target.front() != '/') return Status(400, "bad request target");

    // Only the first '?' splits path from query; with none, the query is empty.
    const size_t question = target.find('?');
    const auto path = target.substr(0, question);
    const auto query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

    if (path == "/x") {
        // The title is everything after "title=", '&' and '=' included, so it is cut out of
        // the raw target by position rather than by a query parser.
        const size_t titleAt = query.find("title=");
        // `head` is the query before "title=", where op and listid are read. Op 22 needs no title,
        // so it is answered before the title check.
        const auto head = query.substr(0, titleAt);
        const auto rawTitle =
            titleAt == std::string_view::npos ? std::string_view{} : query.substr(titleAt + 6);
        std::string_view op;
        if (!QueryParam(head, "op", op)) return Status(400, "missing op");
        if (op == "22") return ChartList(head);
        if (titleAt == std::string_view::npos) return Status(400, "missing title");
        if (op == "7") return SearchSongs(rawTitle);
        if (op == "12") return SongLocation(rawTitle, host, tokenHolder);
        return Status(400, "unknown op");
    }
    if (path == "/mp3.htm") {
        Reply r;
        r.contentType = "text/html; charset=utf-8";
        r.body = HotKeywordsPage();
        return r;
    }
    // rfind with position 0 is a prefix test; the same form is used for "/m/" and "/bdlrc/".
    if (path.rfind("/api/", 0) == 0) {
        // The browse answers name files: only the client that started the service hears them.
        if (!tokenHolder) return Status(403, "the browse addresses need the service's token");
        if (path == "/api/cover") return Cover(query);
        // Any other "/api/" path goes to BrowseAnswer with the prefix removed, using the browser
        // of the snapshot loaded now.
        return BrowseAnswer(*snapshot_.load()->browser, path.substr(5), query);
    }
    if (path.rfind("/m/", 0) == 0) return Media(path.substr(3));
    if (path.rfind("/bdlrc/", 0) == 0) return Lyrics(path.substr(7));
    if (path == "/") {
        return Status(200, "Tamboro catalogue: " + std::to_string(Current()->size()) + " songs");
    }
    return Status(404, "not found");
}

// The snapshot is loaded once, so the rendered map and the catalogue come from the same publish.
// Ids absent from ChartIds at publish time are rendered per request.
Reply CatalogueService::ChartList(std::string_view head) const {
    std::string_view listId;
    uint32_t id;
    if (!QueryParam(head, "listid", listId) || !ParseDecimal(listId, id)) {
        return Status(400, "listid must be a decimal number");
    }
    Reply r;
    const auto snapshot = snapshot_.load();
    const auto listed = snapshot->chartAnswers.find(id);
    r.body = listed != snapshot->chartAnswers.end() ? listed->second
                                                    : ListEntries(snapshot->catalogue->Chart(id));
    return r;
}

// Readings are tried in order. The first one with results is answered and is the only one recorded
// as a keyword; when none matches, the body stays empty.
Reply CatalogueService::SearchSongs(std::string_view rawTitle) {
    Reply r;
    const auto catalogue = Current();
    for (const auto& keyword : Readings(rawTitle)) {
        const auto songs = catalogue->Search(keyword);
        if (songs.empty()) continue;
        RecordKeyword(keyword);
        r.body = ListEntries(songs);
        break;
    }
    return r;
}

Reply CatalogueService::SongLocation(std::string_view rawTitle, std::string_view host,
                                     bool tokenHolder) const {
    // Example: "abc$$$$&listenreelect=0" is accepted and looked up as the readings of "abc".
    if (rawTitle.size() < kLocationTail.size() ||
        rawTitle.substr(rawTitle.size() - kLocationTail.size()) != kLocationTail) {
        return Status(400, "song query must end in $$$$&listenreelect=0");
    }
    const Song* song = nullptr;
    const auto catalogue = Current();
    for (const auto& query : Readings(rawTitle.substr(0, rawTitle.size() - kLocationTail.size()))) {
        if ((song = catalogue->Locate(query)) != nullptr) break;
    }
    Reply r;
    // A found song without a file is answered like a missing one: an empty body.
    if (song == nullptr || song->file.empty()) return r;  // no markers: song not found
    const std::string address = UsableHost(host) ? std::string(host) : ownAddress_;
    r.body = "<encode>http://" + address + "/m/" + std::to_string(song->id) + "/" + song->Token() +
             "</encode>\r\n<decode>" + PercentEncodeSegment(song->FileName()) +
             "</decode>\r\n<lrcid>" + std::to_string(song->lyricsId) + "</lrcid>\r\n";
    // The client that started the service shows its user where the song lies; the answer to
    // anyone else keeps the protocol's bytes.
    if (tokenHolder) r.body += "<path>" + PercentEncodeSegment(song->file) + "</path>\r\n";
    return r;
}

Reply CatalogueService::Media(std::string_view rest) const {
    const size_t slash = rest.find('/');
    uint32_t id;
    // Example: "/m/42/x" gives id 42 and name "x"; a missing slash, a non-decimal id, an empty
    // name or a further slash is refused.
    if (slash == std::string_view::npos || !ParseDecimal(rest.substr(0, slash), id)) {
        return Status(400, "media address must read /m/<id>/<name>");
    }
    const auto name = rest.substr(slash + 1);
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return Status(400, "media address must read /m/<id>/<name>");
    }
    const auto catalogue = Current();
    const Song* song = catalogue->Find(id);
    // The name only has to agree with the index; the file opened is the indexed one.
    if (song == nullptr || song->file.empty() ||
        (name != song->Token() && PercentDecode(name) != song->FileName())) {
        return Status(404, "no such song");
    }
    // The path is resolved again on every request. A file moved out of the library, replaced, or
    // given a new hard link since the scan is refused.
    const auto real = RealPathInside(library_, song->file);
    if (real.empty() || !SameFileAsScanned(real, song->stamp, song->linkedOutside)) {
        return Status(404, "file is gone");
    }
    Reply r;
    // The content type comes from the indexed name, not from the resolved path.
    r.contentType = ContentType(song->file);
    r.file = real;
    return r;
}

Reply CatalogueService::Cover(std::string_view query) const {
    std::string_view raw;
    uint32_t id;
    if (!QueryParam(query, "id", raw) || !ParseDecimal(raw, id)) {
        return Status(400, "id must be a decimal number");
    }
    const auto catalogue = Current();
    const Song* song = catalogue->Find(id);
    if (song == nullptr) return Status(404, "no such song");
    // The same checks as Media apply before any picture is read from the file.
    const auto real = RealPathInside(library_, song->file);
    if (real.empty() || !SameFileAsScanned(real, song->stamp, song->linkedOutside)) {
        return Status(404, "file is gone");
    }
    Reply r;
    r.contentType = "application/octet-stream";
    r.body = EmbeddedPicture(real);
    if (!r.body.empty()) return r;
    // Names are tried in this order and the first usable one wins. Each must resolve inside the
    // library, be non-empty and be at most kMaxCoverBytes.
    for (const char* name : {"cover.jpg", "folder.jpg", "Cover.jpg", "Folder.jpg"}) {
        const auto beside = RealPathInside(library_, real.parent_path() / name);
        std::error_code ec;
        const auto size = beside.empty() ? 0 : std::filesystem::file_size(beside, ec);
        if (ec || size == 0 || size > kMaxCoverBytes) continue;
        r.contentType = "image/jpeg";
        r.file = beside;
        return r;
    }
    // Reached when the file has no embedded picture and none of the four files qualifies.
    return Status(404, "no picture");
}

Reply CatalogueService::Lyrics(std::string_view rest) const {
    const size_t slash = rest.find('/');
    uint32_t dir, id;
    constexpr std::string_view ext = ".lrc";
    if (slash == std::string_view::npos || !ParseDecimal(rest.substr(0, slash), dir)) {
        return Status(400, "lyrics address must read /bdlrc/<id/100>/<id>.lrc");
    }
    auto file = rest.substr(slash + 1);
    // The file part must be a decimal id followed by ".lrc", with at least one digit. Example: id
    // 1234 must be asked for as "/bdlrc/12/1234.lrc".
    if (file.size() <= ext.size() || file.substr(file.size() - ext.size()) != ext ||
        !ParseDecimal(file.substr(0, file.size() - ext.size()), id)) {
        return Status(400, "lyrics address must read /bdlrc/<id/100>/<id>.lrc");
    }
    const auto catalogue = Current();
    const Song* song = catalogue->Find(id);
    if (dir != id / 100 || song == nullptr || song->lyricsId != id) {
        return Status(404, "no such lyrics");
    }
    // Lyrics files are not followed by device and inode: one with a second name anywhere is
    // refused.
    const auto real = RealPathInside(library_, song->lyrics);
    struct stat st {};
    // Exactly one name is required; a file with a hard link anywhere else is refused.
    if (real.empty() || stat(real.c_str(), &st) != 0 || st.st_nlink != 1) {
        return Status(404, "lyrics file is gone");
    }
    std::ifstream in(real, std::ios::binary);
    if (!in) return Status(404, "lyrics file is gone");
    std::string text(kMaxLyricsBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The buffer is cut to what was read, so a short file keeps its own length.
    text.resize(static_cast<size_t>(in.gcount()));
    Reply r;
    r.body = LyricsToUtf8(text);
    return r;
}

void CatalogueService::RecordKeyword(std::string_view keyword) {
    const std::string shown = CleanField(keyword);
    // Keywords are cleaned first; only lengths from 2 to 100 bytes are counted.
    if (shown.size() < 2 || shown.size() > kMaxKeywordBytes) return;
    const std::string key = FoldCase(shown);
    std::lock_guard lock(mutex_);
    auto it = keywords_.find(key);
    if (it == keywords_.end()) {
        if (keywords_.size() >= kMaxDistinctKeywords) return;
        // Keys are case-folded, so "Abc" and "abc" share one count, shown with the first spelling
        // seen. New keys stop being added at 10000, while existing ones keep counting.
        it = keywords_.emplace(key, Count{shown, 0, 0}).first;
    }
    ++it->second.count;
    // sequence_ rises on every count, so `last` orders keywords by how recently they were
    // searched.
    it->second.last = ++sequence_;
}

std::string CatalogueService::HotKeywordsPage() const {
    std::vector<const Count*> top;
    std::vector<std::string> listed;
    std::string page;
    {
        // The page is built under the lock because `top` holds pointers into keywords_.
        std::lock_guard lock(mutex_);
        for (const auto& [key, count] : keywords_) top.push_back(&count);
        const size_t n = std::min(top.size(), kHotKeywords);
        std::partial_sort(top.begin(), top.begin() + static_cast<ptrdiff_t>(n), top.end(),
                          [](const Count* a, const Count* b) {
                              // Ordered by count, and among equal counts the most recently
                              // searched comes first.
                              return a->count != b->count ? a->count > b->count : a->last > b->last;
                          });
        for (size_t i = 0; i < n; ++i) {
            page += "<name>" + top[i]->shown + "</name><data>\r\n";
            listed.push_back(FoldCase(top[i]->shown));
        }
    }
    const auto catalogue = Current();
    // Singers fill the page up to 20 entries, skipping any that already appear among the keywords
    // when compared case-folded.
    for (const auto& singer : catalogue->TopSingers()) {
        if (listed.size() >= kHotEntries) break;
        auto folded = FoldCase(singer);
        if (std::find(listed.begin(), listed.end(), folded) != listed.end()) continue;
        page += "<name>" + singer + "</name><data>\r\n";
        listed.push_back(std::move(folded));
    }
    return page;
}

void Mount(httplib::Server& server, CatalogueService& service) {
    server.set_pre_routing_handler(
        [&service](const httplib::Request& request, httplib::Response& res) {
            // httplib's request is a plain local of its connection loop, handed over as const;
            // its ranges are taken below, so that httplib applies none itself.
            auto& req = const_cast<httplib::Request&>(request);
            res.set_header("Server", std::string(kServerName));
            // A refused request gets 401 with no body and its ranges cleared, so httplib applies
            // none.
            if (!service.Admits(req.get_header_value("Authorization"))) {
                req.ranges.clear();
                res.status = 401;
                res.set_header("WWW-Authenticate", "Bearer");
                return httplib::Server::HandlerResponse::Handled;
            }
            std::string target = req.target;
            // Every kLaterQuestionMark becomes '?' before Handle splits the target at the first
            // '?'.
            std::replace(target.begin(), target.end(), kLaterQuestionMark, '?');
            Reply reply = service.Handle(req.method, target, req.get_header_value("Host"),
                                         service.RequiresToken());
            res.status = reply.status;
            if (reply.file.empty()) {
                // Byte ranges are for media files; parts of a text answer could be asked many
                // times over.
                req.ranges.clear();
                res.body = std::move(reply.body);
                res.set_header("Content-Type", reply.contentType);
                return httplib::Server::HandlerResponse::Handled;
            }
            // The file may vanish between Handle and here. A failed open or size reads as 404 even
            // though Handle found it.
            auto in = std::make_shared<std::ifstream>(reply.file, std::ios::binary);
            std::error_code ec;
            const auto size = std::filesystem::file_size(reply.file, ec);
            if (!*in || ec) {
                res.status = 404;
                res.set_content("file is gone\n", "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            // The ranges are answered here; httplib's own multipart answers are malformed.
            auto answer = std::make_shared<const FileAnswer>(
                AnswerRanges(std::exchange(req.ranges, {}), size, reply.contentType));
            res.status = answer->status;
            if (!answer->contentRange.empty()) {
                res.set_header("Content-Range", answer->contentRange);
            }
            // An unsatisfiable range is answered with its status and Content-Range only, with an
            // empty body.
            if (answer->status == 416) {
                res.set_content("", answer->contentType);
                return httplib::Server::HandlerResponse::Handled;
            }
            res.set_content_provider(
                answer->length, answer->contentType,
                [in, answer](size_t offset, size_t length, httplib::DataSink& sink) {
                    return WriteAnswer(*answer, *in, offset, length, sink);
                });
            return httplib::Server::HandlerResponse::Handled;
        });
}

}  // namespace catalogue
