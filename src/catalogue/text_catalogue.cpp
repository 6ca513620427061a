#include "catalogue/text_catalogue.h"

#include <QByteArray>
#include <algorithm>

#include "catalogue/text.h"
#include "state/app_state.h"
#include "state/random_source.h"
#include "ui/main_window.h"

void TextCatalogue::Search(const std::string& keyword) {
    requests_.Fetch(CatalogueRequests::List, SearchUrl(endpoints_.host, keyword),
                    [this](const std::string& body) {
                        state_.resultEntries = SplitText(body, "<name>");
                        FillFromPieces(state_.resultEntries);
                    });
}

void TextCatalogue::LoadChart(const std::string& listId) {
    requests_.Fetch(CatalogueRequests::List, ChartListUrl(endpoints_.host, listId),
                    [this](const std::string& body) { FillFromPieces(SplitText(body, "<name>")); });
}

void TextCatalogue::FillFromPieces(const std::vector<std::string>& pieces) {
    const int count = static_cast<int>(pieces.size());
    // listCursor ends on the number of the last row added.
    for (int cursor = 1; cursor <= count - 1; ++cursor) {
        state_.listCursor = cursor;
        AppendEntryRow(pieces[cursor], cursor);
        state_.listedCount = cursor;
    }
}

void TextCatalogue::AppendEntryRow(const std::string& piece, int number) {
    ResultList& list = *window_.播放列表框;
    state_.lastRowIndex = list.insertRow();
    state_.nameParts = SplitText(piece, "</name>");
    const std::string entry = state_.nameParts.empty() ? std::string() : state_.nameParts[0];
    state_.entryFields = SplitText(entry, "$$");
    const auto field = [this](size_t i) {
        return i < state_.entryFields.size() ? state_.entryFields[i] : std::string();
    };
    list.setCellText(state_.lastRowIndex, 0, std::to_string(number));
    list.setCellText(state_.lastRowIndex, 2, field(0));
    list.setCellText(state_.lastRowIndex, 1, field(1).empty() ? kNoSinger : field(1));
}

namespace {
// The rows of a chart of the catalogue service, unless its chart table says otherwise.
constexpr int kStartupListRows = 100;
}  // namespace

void TextCatalogue::LoadStartupLists(std::function<void()> then) {
    random_.SeedFromClock();
    const std::string featuredId = std::to_string(random_.Draw(200, 210));
    requests_.Fetch(
        CatalogueRequests::List, ChartListUrl(endpoints_.host, featuredId),
        [this, then](const std::string& featured) {
            state_.featuredEntries = SplitText(featured, "<name>");
            const std::string resultId = std::to_string(random_.Draw(100, 103));
            requests_.Fetch(
                CatalogueRequests::List, ChartListUrl(endpoints_.host, resultId),
                [this, then](const std::string& results) {
                    state_.resultEntries = SplitText(results, "<name>");
                    ShowBothLists();
                    if (then) then();
                },
                then);
        },
        then);
}

void TextCatalogue::ShowBothLists() {
    // Numbers run on from the first list into the second; listedCount counts the second alone.
    // Each list shows at most the rows of a chart of the service: an answer of thousands of
    // entries would fill the window for seconds.
    int lastShown = 0;
    const int featured =
        std::min(static_cast<int>(state_.featuredEntries.size()), kStartupListRows + 1);
    for (int cursor = 1; cursor <= featured - 1; ++cursor) {
        state_.listCursor = cursor;
        AppendEntryRow(state_.featuredEntries[cursor], cursor);
        lastShown = cursor;
    }
    const int results =
        std::min(static_cast<int>(state_.resultEntries.size()), kStartupListRows + 1);
    for (int cursor = 1; cursor <= results - 1; ++cursor) {
        state_.listCursor = cursor;
        AppendEntryRow(state_.resultEntries[cursor], lastShown + cursor);
        state_.listedCount = cursor;
    }
}

void TextCatalogue::LoadHotKeywords() {
    requests_.Fetch(
        CatalogueRequests::Keywords, endpoints_.keywordsUrl, [this](const std::string& page) {
            const std::vector<std::string> pieces = SplitText(page, "<data>");
            // Every piece but the last: what follows the last marker is not an entry.
            for (size_t k = 0; k + 1 < pieces.size(); ++k) {
                window_.关键字框->addItem(
                    QString::fromStdString(TextBetween(pieces[k], "<name>", "</name>")));
            }
            // Adding the first item selects it; nothing is picked until the user picks.
            window_.关键字框->setCurrentIndex(-1);
        });
}

SongRef TextCatalogue::SongOfRow(int row) const {
    const ResultList& list = *window_.播放列表框;
    SongRef song;
    song.title = list.cellText(row, 2);
    song.singer = list.cellText(row, 1);
    return song;
}

void TextCatalogue::Locate(Purpose purpose, const SongRef& song,
                           std::function<void(const SongLocation&)> then) {
    resolver_.ResolveSong(purpose, song.title, song.singer,
                          [this, then = std::move(then)](const std::string& address) {
                              const std::string path = address.empty() ? std::string() : OwnPath();
                              if (!path.empty()) paths_[address] = path;
                              then({address,
                                    path.empty() ? address : path,
                                    ReplaceAll(state_.songQuery, "$$", " - "),
                                    {}});
                          });
}

std::string TextCatalogue::OwnPath() const {
    if (ownFolder_.empty()) return {};
    const std::string path =
        QByteArray::fromPercentEncoding(
            QByteArray::fromStdString(TextBetween(state_.lastResponse, "<path>", "</path>")))
            .toStdString();
    const bool under = path.size() > ownFolder_.size() + 1 && path.starts_with(ownFolder_) &&
                       path[ownFolder_.size()] == '/';
    return under ? path : std::string();
}

std::string TextCatalogue::ShownAddress(const std::string& address) const {
    const auto known = paths_.find(address);
    return known == paths_.end() ? address : known->second;
}

void TextCatalogue::Drop(Purpose purpose) {
    resolver_.Drop(purpose);
}

void TextCatalogue::FindLyrics(const SongRef& song, std::function<void(const LyricsAnswer&)> then) {
    resolver_.QuerySongLocation(
        Purpose::Lyrics, song.title, song.singer, [this, then = std::move(then)] {
            const LyricsAnswer found = LyricsFromLocation();
            if (found.kind != LyricsAnswer::OpenAddress) return then(found);
            // Lyrics text shows in the program's own window; a web page, or no answer, goes to
            // the browser, which shows what it can.
            requests_.Fetch(Purpose::Lyrics, found.text, [then, found](const std::string& body) {
                const size_t first = body.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
                const bool text = first != std::string::npos && body[first] != '<';
                then(text ? LyricsAnswer{LyricsAnswer::ShowText, body} : found);
            });
        });
}

LyricsAnswer TextCatalogue::LyricsFromLocation() {
    state_.lyricsId = TextBetween(state_.lastResponse, "<lrcid>", "</lrcid>");
    // An id that is not a plain number names no lyrics file: it could only make a wrong address.
    if (!IsPlainDecimal(state_.lyricsId)) return {LyricsAnswer::NotFound, {}};
    if (state_.lyricsId == "0") return {};
    state_.lyricsDirParts = LyricsDirectoryParts(state_.lyricsId);
    state_.lyricsUrl = LyricsFileUrl(endpoints_.host, state_.lyricsId);
    return {LyricsAnswer::OpenAddress, state_.lyricsUrl};
}
