#pragma once

#include <string_view>

#include "browse.h"
#include "service.h"

namespace catalogue {

// The most rows one browse answer holds.
constexpr size_t kMaxBrowseRows = 500;

// The JSON answer of a browse address: `what` is "singers", "albums" or "songs", `query` the
// address's query, still escaped. A song's file path is told: these answers go only to the
// client that started the service.
Reply BrowseAnswer(const Browser& browser, std::string_view what, std::string_view query);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace catalogue
