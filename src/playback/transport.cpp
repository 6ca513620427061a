#include "playback/transport.h"

#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

#include "notify/notices.h"
#include "playback/file_tags.h"
#include "playback/local_files.h"
#include "playback/local_rows.h"
#include "state/app_state.h"
#include "state/local_paths.h"
#include "state/media_player.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

void Transport::PlaySelectedRow() {
    const SongRef song = source_.SongOfRow(window_.播放列表框->selectedRow());
    if (!IsSong(song)) return;
    source_.Locate(CatalogueSource::Purpose::Play, song,
                   [this, song](const SongLocation& location) {
                       // The title is set before the address, so that the Playing state shows
                       // the new one.
                       state_.nowPlayingTitle = ShownTitle(song);
                       window_.MP3播放器.setURL(location.address);
                       if (location.address.empty())
                           notices_.SongNotFound(song);
                       else
                           source_.SongStarted(song);
                   });
}

void Transport::OpenLocalFile(std::function<void()> then) {
    std::vector<std::string> files;
    // A cancelled dialog keeps the files chosen before: cancelling must not add them again.
    if (!dialogs_.ShowOpenFiles(window_.打开对话框, files) || files.empty()) {
        if (then) then();
        return;
    }
    AddLocalFiles(files, std::move(then));
}

void Transport::AddLocalFiles(const std::vector<std::string>& given, std::function<void()> then) {
    std::vector<std::string> paths, playlists;
    for (const std::string& path : given)
        (isPlaylist && isPlaylist(path) ? playlists : paths).push_back(path);
    if (!playlists.empty()) openPlaylists(playlists);
    if (paths.empty()) {
        if (then) then();
        return;
    }
    // A list still on its way would land after the files, or at start over them: the files are
    // newer.
    source_.Drop(CatalogueSource::Purpose::List);
    // The first file is to play: a row's play still on its way must not come before it.
    if (!SongIsLoaded()) DropPendingPlay();
    // Once, after the first file has had its chance to play, or once none is added.
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    const auto runOnce = [once] {
        if (const auto run = std::exchange(*once, nullptr)) run();
    };
    source_.Add(
        paths, AudioExtensions(),
        [this, runOnce](int first) {
            if (!SongIsLoaded()) {
                window_.播放列表框->setSelectedRow(first);
                PlaySelectedRow();
            }
            runOnce();
        },
        [this, runOnce](const LocalRows::Refused& refused) {
            notices_.FilesNotAdded(refused);
            runOnce();
        });
}

std::vector<std::string> Transport::AudioExtensions() const {
    std::vector<std::string> extensions;
    for (std::string& extension : FilterExtensions(window_.打开对话框.filter))
        if (!isPlaylist || !isPlaylist("." + extension)) extensions.push_back(std::move(extension));
    return extensions;
}

bool Transport::PlayUri(const QUrl& uri) {
    if (uri.isLocalFile()) {
        AddLocalFiles({LocalPathOfUrl(uri)});
        return true;
    }
    const QString scheme = uri.scheme().toLower();
    if (scheme != "http" && scheme != "https") return false;
    const std::string address = uri.toString(QUrl::FullyEncoded).toStdString();
    DropPendingPlay();
    window_.MP3播放器.setURL(address);
    state_.nowPlayingTitle = TitleFromPath(address);
    return true;
}

void Transport::PlayOrPause() {
    DropPendingPlay();
    // The file chosen is read in the background: the toggle follows once the player has it.
    if (window_.MP3播放器.playState() == Undefined)
        OpenLocalFile([this] { TogglePlayback(); });
    else
        TogglePlayback();
}

void Transport::TogglePlayback() {
    MediaPlayer& player = window_.MP3播放器;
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
    // The player stays stopped: continuous play does not go on from a stop.
    window_.MP3切换时钟->setInterval(0);
    if (state_.playerControls) state_.playerControls->stop();
}

bool Transport::SongIsLoaded() const {
    // A paused song is still the one the user listens to: it waits to be resumed.
    const int playState = window_.MP3播放器.playState();
    return playState == Playing || playState == Paused || playState == Buffering ||
           playState == Transitioning;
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
