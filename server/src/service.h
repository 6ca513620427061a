#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "browse.h"
#include "catalogue.h"

namespace httplib {
class Server;
}

namespace catalogue {

constexpr size_t kMaxTargetBytes = 8192;
// Every answer's Server header, by which a client knows a Tamboro catalogue from any other
// program on its port.
constexpr std::string_view kServerName = "tamboro-catalogue";

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::filesystem::path file;  // when set, the content is this file, served with byte ranges
};

// A short text answer with its status.
inline Reply Status(int status, std::string_view text) {
    Reply r;
    r.status = status;
    r.body = std::string(text) + "\n";
    return r;
}

// Answers the client's requests from the index. Files are reached only through a song id of
// the index; nothing of the request target is ever used as a path.
class CatalogueService {
  public:
    // `ownAddress` (host:port) goes into media addresses when a request names no usable Host.
    // Media and lyrics files are served only when their real path lies inside `library`.
    CatalogueService(std::shared_ptr<const Catalogue> catalogue, std::string ownAddress,
                     const std::filesystem::path& library = {});

    // Answers from this index from now on; requests under way finish with the one they began.
    void Publish(std::shared_ptr<const Catalogue> catalogue);

    // From now on every request must carry "Authorization: Bearer <secret>".
    void RequireToken(std::string secret) { secret_ = std::move(secret); }
    // Whether a request with this Authorization header (empty when absent) may be answered.
    bool Admits(std::string_view authorization) const;
    bool RequiresToken() const { return !secret_.empty(); }

    // `target` is the request target exactly as it arrived, escapes and all. `tokenHolder`: the
    // request carries the secret, so it comes from the client that started the service, which
    // is also told the path of a located song.
    Reply Handle(std::string_view method, std::string_view target, std::string_view host,
                 bool tokenHolder = false);

    // "<name>keyword</name><data>" entries: the most searched keywords, then the singers with
    // the most songs.
    std::string HotKeywordsPage() const;

  private:
    // An index with the answer of every chart of its table, listed once.
    struct Snapshot {
        std::shared_ptr<const Catalogue> catalogue;
        std::unordered_map<uint32_t, std::string> chartAnswers;
        std::shared_ptr<const Browser> browser;
    };

    std::shared_ptr<const Catalogue> Current() const { return snapshot_.load()->catalogue; }
    Reply ChartList(std::string_view head) const;
    Reply SearchSongs(std::string_view rawTitle);
    Reply SongLocation(std::string_view rawTitle, std::string_view host, bool tokenHolder) const;
    Reply Media(std::string_view rest) const;
    Reply Lyrics(std::string_view rest) const;
    // The album picture of a song: the one its file holds, else cover.jpg or folder.jpg beside.
    Reply Cover(std::string_view query) const;
    void RecordKeyword(std::string_view keyword);

    struct Count {
        std::string shown;
        uint64_t count = 0;
        uint64_t last = 0;
    };

    std::atomic<std::shared_ptr<const Snapshot>> snapshot_;
    std::string ownAddress_;
    std::filesystem::path library_;  // canonical; empty: no file is served
    std::string secret_;             // empty: no token asked for
    mutable std::mutex mutex_;       // guards the counts below, written by concurrent searches
    std::unordered_map<std::string, Count> keywords_;
    uint64_t sequence_ = 0;
};

// Routes every request of `server` through the service (before httplib's own routing, which
// would see a decoded path).
void Mount(httplib::Server& server, CatalogueService& service);

}  // namespace catalogue
