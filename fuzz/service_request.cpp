// The catalogue service's request handling: a request target and header lines in, an answer
// out, over a fixed small index. Besides not crashing: a song-location answer offers an address
// without raw spaces or control bytes and a file name without '/', the folded search finds at
// least what a plain scan finds, and byte ranges fitted to a file stay within it.
#include <httplib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "connection_stream.h"
#include "ranges.h"
#include "search_fold.h"
#include "service.h"
#include "text.h"

namespace {

using catalogue::Catalogue;

// Built once on first call and shared by every later call, the service included: nine songs whose
// titles and singers hold query characters (? & = % # +), non-Latin scripts, an empty singer, a
// tab and a byte that is not valid UTF-8.
std::shared_ptr<const Catalogue> Index() {
    static const auto index = [] {
        const char* songs[][2] = {
            {"River Lantern", "Morning Band"},
            {"a?b", "x&y=z"},
            {"50%", "%41"},
            {"星光 小路", "林雨"},
            {"Ölberg Nacht", ""},
            {"Rain & Sun", "Duo / Trio"},
            {"ΑΒΓ δέλτα", "Кино"},
            {"#hash", "+plus"},
            {"bad\xff utf8", "tab\tsinger"},
        };
        std::vector<catalogue::SongRecord> records;
        for (const auto& [title, singer] : songs) {
            catalogue::SongRecord r;
            r.title = title;
            r.singer = singer;
            r.file = "/music/" + std::string(title) + ".mp3";
            records.push_back(std::move(r));
        }
        return std::make_shared<const Catalogue>(std::move(records));
    }();
    return index;
}

void Require(bool holds) {
    if (!holds) std::abort();
}

// Only bodies holding an <encode> section are checked: every byte inside it must be printable
// ASCII, and the text from <decode> up to </decode> may hold no '/'. If </decode> is missing, npos
// minus the start carries that check to the end of the body.
void CheckLocation(const std::string& body) {
    const size_t at = body.find("<encode>");
    if (at == std::string::npos) return;
    const size_t end = body.find("</encode>", at);
    Require(end != std::string::npos);
    for (size_t i = at + 8; i < end; ++i) {
        Require(static_cast<unsigned char>(body[i]) > 0x20 && body[i] != 0x7F);
    }
    const size_t name = body.find("<decode>");
    Require(name != std::string::npos);
    const size_t nameEnd = body.find("</decode>", name);
    Require(body.substr(name, nameEnd - name).find('/') == std::string::npos);
}

// The search may return more than the scan finds, but each song whose folded title or singer holds
// the folded keyword must be among its results. A keyword that folds to nothing checks nothing.
void CheckSearch(std::string_view keyword) {
    const auto& index = *Index();
    const auto found = index.Search(keyword);
    const std::string needle = catalogue::FoldForSearch(catalogue::CleanField(keyword));
    if (needle.empty()) return;
    for (uint32_t id = 1; id <= index.size(); ++id) {
        const auto* song = index.Find(id);
        const bool plain =
            catalogue::FoldForSearch(song->title).find(needle) != std::string::npos ||
            catalogue::FoldForSearch(song->singer).find(needle) != std::string::npos;
        if (plain) Require(std::find(found.begin(), found.end(), song) != found.end());
    }
}

// Only a header that httplib parses and FitRanges calls Partial is checked. The ranges must then
// be sorted, inside the file, and neither touching nor overlapping: for a 100-byte file, 0-9 with
// 11-19 passes, but 0-9 with 10-19 fails because 10 > 10 is false.
void CheckRanges(const std::string& header, size_t size) {
    httplib::Ranges ranges;
    if (!httplib::detail::parse_range_header(header, ranges)) return;
    if (catalogue::FitRanges(ranges, size) != catalogue::RangeAnswer::Partial) return;
    Require(!ranges.empty() && ranges.size() <= catalogue::kMaxRanges);
    size_t total = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, last] = ranges[i];
        Require(first >= 0 && first <= last && static_cast<size_t>(last) < size);
        if (i > 0) Require(first > ranges[i - 1].second + 1);
        total += static_cast<size_t>(last - first + 1);
    }
    Require(total <= size);
}

}  // namespace

// Input: the request target, then header lines ("Name: value"), separated by newlines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one service answers every input of the run, and anything it keeps carries over
    // from one input to the next.
    static catalogue::CatalogueService service(Index(), "127.0.0.1:8765");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    std::string target(input.substr(0, newline));
    std::replace(target.begin(), target.end(), catalogue::kLaterQuestionMark, '?');
    std::string host, range;
    // at sits on each newline in turn, and a later Host or Range line replaces an earlier one, so
    // "/x\nHost: a\nHost: b" is handled with host b.
    for (size_t at = newline; at != std::string_view::npos && at < input.size();) {
        const size_t next = input.find('\n', at + 1);
        const auto line =
            input.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (line.rfind("Host: ", 0) == 0) host = line.substr(6);
        if (line.rfind("Range: ", 0) == 0) range = line.substr(7);
        at = next;
    }

    const auto reply = service.Handle("GET", target, host);
    // A service without a token refuses the browse addresses.
    const bool browse = target.rfind("/api/", 0) == 0;
    // Any other status aborts; 403 passes only for targets under /api/.
    Require(reply.status == 200 || reply.status == 400 || reply.status == 404 ||
            reply.status == 414 || (browse && reply.status == 403));
    if (target.find("op=12") != std::string::npos) CheckLocation(reply.body);
    // Everything after title= up to the end of the target is decoded as the keyword, including any
    // later &name=value.
    if (const size_t title = target.find("title="); title != std::string::npos) {
        CheckSearch(catalogue::PercentDecode(std::string_view(target).substr(title + 6)));
    }
    // The file size comes from the input's length and runs from 1 to 5000: a 7-byte input fits the
    // ranges to an 8-byte file.
    if (!range.empty()) CheckRanges(range, 1 + (size % 5000));
    return 0;
}
