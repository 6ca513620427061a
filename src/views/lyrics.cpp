#include "views/lyrics.h"

#include "catalogue/requests.h"
#include "catalogue/song_resolver.h"
#include "catalogue/text.h"
#include "notify/notices.h"
#include "state/app_state.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "views/url_opener.h"

void Lyrics::OpenLyrics() {
    const ResultList& list = *window_.播放列表框;
    const int row = list.selectedRow();
    const std::string title = list.cellText(row, 2);
    if (row < 0 || title.size() <= 1) return;
    resolver_.QuerySongLocation(SongResolver::Purpose::Lyrics, title, list.cellText(row, 1),
                                [this] { OpenLyricsFile(); });
}

void Lyrics::OpenLyricsFile() {
    state_.lyricsId = TextBetween(state_.lastResponse, "<lrcid>", "</lrcid>");
    // An id that is not a plain number names no lyrics file: it could only make a wrong address.
    if (!IsPlainDecimal(state_.lyricsId)) {
        dialogs_.MessageBox("抱歉,该歌曲歌词未找到!", "提示", Dialogs::NoIcon);
        return;
    }
    if (state_.lyricsId == "0") return;
    state_.lyricsDirParts = LyricsDirectoryParts(state_.lyricsId);
    state_.lyricsUrl = LyricsFileUrl(endpoints_.host, state_.lyricsId);
    opener_.Open(state_.lyricsUrl, [this, url = state_.lyricsUrl](const std::string& reason) {
        notices_.LyricsNotOpened(url, reason);
    });
}
