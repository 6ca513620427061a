/*
 * Asks the catalogue source for the lyrics of the playlist's selected song and routes each kind of
 * answer: a message box when none are found or the lookup failed, the URL opener for an address,
 * and a lyrics window made on first use for text.
 */
#include "views/lyrics.h"

#include "catalogue/catalogue_source.h"
#include "notify/notices.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "views/lyrics_window.h"
#include "views/url_opener.h"

Lyrics::Lyrics(MainWindow& window, CatalogueSource& source, Dialogs& dialogs, UrlOpener& opener,
               Notices& notices)
    : window_(window), source_(source), dialogs_(dialogs), opener_(opener), notices_(notices) {}

Lyrics::~Lyrics() = default;

void Lyrics::OpenLyrics() {
    const int row = window_.播放列表框->selectedRow();
    const SongRef song = source_.SongOfRow(row);
    // Nothing is asked when no row is selected or the selected row holds no song.
    if (row < 0 || !IsSong(song)) return;
    source_.FindLyrics(song, [this](const LyricsAnswer& answer) { Show(answer); });
}

void Lyrics::Show(const LyricsAnswer& answer) {
    switch (answer.kind) {
        case LyricsAnswer::Nothing:
            return;
        case LyricsAnswer::NotFound:
            dialogs_.MessageBox("抱歉,该歌曲歌词未找到!", "提示", Dialogs::NoIcon);
            return;
        case LyricsAnswer::Failed:
            dialogs_.MessageBox(answer.text, "错误", Dialogs::Exclamation);
            return;
        case LyricsAnswer::OpenAddress:
            // The address is captured by copy so the notice can still name it when the opener
            // reports a failure later.
            opener_.Open(answer.text, [this, url = answer.text](const std::string& reason) {
                notices_.LyricsNotOpened(url, reason);
            });
            return;
        case LyricsAnswer::ShowText:
            // Made on the first text answer and reused after, so later lyrics replace the shown
            // ones in the same window.
            if (!lyricsWindow_)
                lyricsWindow_ = std::make_unique<LyricsWindow>(window_.MP3播放器, &window_);
            lyricsWindow_->ShowLyrics(answer.text);
            return;
    }
}
