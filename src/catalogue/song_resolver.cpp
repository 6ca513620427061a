#include "catalogue/song_resolver.h"

#include "catalogue/text.h"
#include "shell/app_state.h"

std::string SongResolver::ResolveSong(const std::string& title, const std::string& singer) {
    QuerySongLocation(title, singer);
    return ComposeRealUrl();
}

void SongResolver::QuerySongLocation(const std::string& title, const std::string& singer) {
    state_.songQuery = singer == kNoSinger ? title + "$$" : title + "$$" + singer;
    state_.lastResponse = http_.FetchText(SongLocationUrl(endpoints_.host, state_.songQuery));
}

std::string SongResolver::ComposeRealUrl() {
    state_.encodedUrl = TextBetween(state_.lastResponse, "<encode>", "</encode>");
    state_.decodedName = TextBetween(state_.lastResponse, "<decode>", "</decode>");
    const size_t slash = state_.encodedUrl.rfind('/');
    state_.encodedName =
        slash == std::string::npos ? state_.encodedUrl : state_.encodedUrl.substr(slash + 1);
    std::string real = state_.encodedUrl;
    if (!state_.encodedName.empty()) {
        // The first occurrence is replaced, even when it lies before the last segment.
        real.replace(real.find(state_.encodedName), state_.encodedName.size(), state_.decodedName);
    }
    return real;
}
