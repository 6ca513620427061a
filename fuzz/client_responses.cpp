// The client's reading of catalogue answers: the text operations, the list loaders' splitting
// into entries and fields, the song-location answer and the lyrics id. Besides not crashing:
// split pieces join back into the text, a marked value lies in the text, the address that goes
// on the wire holds no raw space or control byte, an offered file name never holds '/', and a
// lyrics address exists exactly for plain decimal ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_requests.h"
#include "catalogue/http_client.h"
#include "catalogue/requests.h"
#include "catalogue/song_resolver.h"
#include "catalogue/text.h"
#include "download/download_names.h"
#include "state/app_state.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

// Never answers: the resolver is handed the fuzz input as the answer that came.
class NoAnswers : public HttpClient {
  public:
    Ticket Start(const std::string&, Done) override { return 0; }
    Ticket Send(Request, Answered) override { return 0; }
    void Abort(Ticket) override {}
};

std::string Join(const std::vector<std::string>& pieces, std::string_view delimiter) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += delimiter;
        out += pieces[i];
    }
    return out;
}

void CheckSplit(const std::string& text, std::string_view delimiter) {
    const auto pieces = SplitText(text, delimiter);
    if (!text.empty()) Require(Join(pieces, delimiter) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    // The list loaders: entries at "<name>", each cut at "</name>", fields at "$$".
    CheckSplit(body, "<name>");
    CheckSplit(body, "<data>");
    for (const auto& piece : SplitText(body, "<name>")) {
        CheckSplit(piece, "</name>");
        for (const auto& entry : SplitText(piece, "</name>")) CheckSplit(entry, "$$");
    }
    const std::string marked = TextBetween(body, "<name>", "</name>");
    Require(marked.empty() || body.find(marked) != std::string::npos);
    Require(ReplaceAll(body, "$$", "$$") == body);

    // The song-location answer, composed into the real address and the offered file name.
    AppState state;
    NoAnswers http;
    CatalogueRequests requests(http);
    CatalogueEndpoints endpoints;
    SongResolver resolver(state, requests, endpoints);
    state.lastResponse = body;
    const std::string real = resolver.ComposeRealUrl();
    for (const char c : WireAddress(real)) {
        Require(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
    }
    Require(SafeFileName(state.decodedName).find('/') == std::string::npos);

    // The lyrics id: an address exactly for a plain decimal id, in the directory id / 100.
    const std::string lyricsId = TextBetween(body, "<lrcid>", "</lrcid>");
    const std::string address = LyricsFileUrl(endpoints.host, lyricsId);
    Require(address.empty() == !IsPlainDecimal(lyricsId));
    if (!address.empty()) {
        const std::string directory = std::to_string(std::stoull(lyricsId) / 100);
        Require(address.find("/bdlrc/" + directory + "/" + lyricsId + ".lrc") != std::string::npos);
    }
    return 0;
}
