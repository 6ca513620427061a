#pragma once

#include <string>

#include "catalogue/http_client.h"
#include "catalogue/requests.h"

struct AppState;

// Turns a listed song into the address of its media file, in two steps: the song-location request
// and the composition of the real address from its answer. Both write their results into the
// shared state, where the lyrics lookup reads them too.
class SongResolver {
  public:
    SongResolver(AppState& state, HttpClient& http, const CatalogueEndpoints& endpoints)
        : state_(state), http_(http), endpoints_(endpoints) {}

    // The real media address; empty when the song was not found.
    std::string ResolveSong(const std::string& title, const std::string& singer);
    // Sets songQuery and lastResponse.
    void QuerySongLocation(const std::string& title, const std::string& singer);
    // Sets encodedUrl, decodedName and encodedName from lastResponse; returns the real address.
    std::string ComposeRealUrl();

  private:
    AppState& state_;
    HttpClient& http_;
    const CatalogueEndpoints& endpoints_;
};

// The singer shown for an entry that names none.
inline constexpr char kNoSinger[] = "Orvanta";
