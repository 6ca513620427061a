#pragma once

#include <functional>
#include <string>

#include "catalogue/catalogue_requests.h"
#include "catalogue/requests.h"

struct AppState;

// Turns a listed song into the address of its media file, in two steps: the song-location request
// and the composition of the real address from its answer. Both write their results into the
// shared state, where the lyrics lookup reads them too.
class SongResolver {
  public:
    using Purpose = CatalogueRequests::Purpose;

    SongResolver(AppState& state, CatalogueRequests& requests, const CatalogueEndpoints& endpoints)
        : state_(state), requests_(requests), endpoints_(endpoints) {}

    // Once the answer has come: `then` gets the real media address, empty when the song was not
    // found.
    void ResolveSong(Purpose purpose, const std::string& title, const std::string& singer,
                     std::function<void(const std::string& address)> then);
    // Once the answer has come: sets songQuery and lastResponse together, then runs `then`.
    void QuerySongLocation(Purpose purpose, const std::string& title, const std::string& singer,
                           std::function<void()> then);
    // Forgets the location still being asked for `purpose`: its `then` never runs.
    void Drop(Purpose purpose) { requests_.Drop(purpose); }
    // Sets encodedUrl, decodedName and encodedName from lastResponse; returns the real address.
    std::string ComposeRealUrl();

  private:
    AppState& state_;
    CatalogueRequests& requests_;
    const CatalogueEndpoints& endpoints_;
};

// The singer shown for an entry that names none.
inline constexpr char kNoSinger[] = "Orvanta";
