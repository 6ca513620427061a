#include "playback/transport.h"

#include <QUrl>
#include <algorithm>

#include "catalogue/catalogue_source.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// The last path segment without its final extension: "/m/x.y.wma" gives "x.y". A segment
// without "." is kept whole.
std::string TitleFromPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string tail = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = tail.rfind('.');
    return dot == std::string::npos ? tail : tail.substr(0, dot);
}

}  // namespace

void Transport::PlaySelectedRow() {
    const SongRef song = source_.SongOfRow(window_.播放列表框->selectedRow());
    if (song.title.size() < 2) return;
    source_.Locate(CatalogueSource::Purpose::Play, song,
                   [this, song](const SongLocation& location) {
                       // The title is set before the address, so that the Playing state shows
                       // the new one.
                       state_.nowPlayingTitle = song.singer + " - " + song.title;
                       window_.MP3播放器.setURL(location.address);
                       if (!location.address.empty()) source_.SongStarted(song);
                   });
}

void Transport::OpenLocalFile() {
    // A cancelled dialog keeps the file chosen before: cancelling must not play it again.
    if (!dialogs_.Show(window_.打开对话框)) return;
    const std::string& fileName = window_.打开对话框.fileName;
    if (fileName.empty()) return;
    DropPendingPlay();
    if (fileName == window_.MP3播放器.URL()) return;
    window_.MP3播放器.setURL(fileName);
    state_.nowPlayingTitle = TitleFromPath(fileName);
}

bool Transport::PlayUri(const QUrl& uri) {
    const QString scheme = uri.scheme().toLower();
    std::string address;
    if (uri.isLocalFile())
        address = uri.toLocalFile().toStdString();
    else if (scheme == "http" || scheme == "https")
        address = uri.toString(QUrl::FullyEncoded).toStdString();
    if (address.empty()) return false;
    DropPendingPlay();
    window_.MP3播放器.setURL(address);
    state_.nowPlayingTitle = TitleFromPath(address);
    return true;
}

void Transport::PlayOrPause() {
    DropPendingPlay();
    MediaPlayer& player = window_.MP3播放器;
    if (player.playState() == Undefined) OpenLocalFile();
    if (!state_.playerControls) return;
    // A stream filling its cache can be paused like a playing one.
    const int playState = player.playState();
    if (playState == Playing || playState == Buffering)
        state_.playerControls->pause();
    else
        state_.playerControls->play();
    // The click has toggled the button; it shows what the player really does now (a later
    // Playing report presses it again).
    window_.暂停图形按钮->setPressedState(player.playState() == Playing);
}

void Transport::StopPlayback() {
    DropPendingPlay();
    if (state_.playerControls) state_.playerControls->stop();
}

void Transport::DropPendingPlay() {
    source_.Drop(CatalogueSource::Purpose::Play);
}

void Transport::SeekBy(double seconds) {
    MediaPlayer& player = window_.MP3播放器;
    const double at = player.currentPosition();
    if (at < 0) return;
    player.seek(std::max(0.0, at + seconds));
}

void Transport::SeekToFraction(double fraction) {
    MediaPlayer& player = window_.MP3播放器;
    const double length = player.mediaLength();
    if (length <= 0 || player.currentPosition() < 0) return;
    player.seek(std::clamp(fraction, 0.0, 1.0) * length);
}
