#include "catalogue/song_resolver.h"

#include "catalogue/text.h"
#include "shell/app_state.h"

void SongResolver::ResolveSong(Purpose purpose, const std::string& title, const std::string& singer,
                               std::function<void(const std::string& address)> then) {
    QuerySongLocation(purpose, title, singer,
                      [this, then = std::move(then)] { then(ComposeRealUrl()); });
}

void SongResolver::QuerySongLocation(Purpose purpose, const std::string& title,
                                     const std::string& singer, std::function<void()> then) {
    const std::string songQuery = singer == kNoSinger ? title + "$$" : title + "$$" + singer;
    // Both are stored when the answer comes, so that requests of other purposes answering in
    // between never pair one song's query with another's answer.
    requests_.Fetch(purpose, SongLocationUrl(endpoints_.host, songQuery),
                    [this, songQuery, then = std::move(then)](const std::string& body) {
                        state_.songQuery = songQuery;
                        state_.lastResponse = body;
                        then();
                    });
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
