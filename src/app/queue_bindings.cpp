// The play queue's part of the event map.

#include <QShortcut>

#include "app/tamboro_app.h"
#include "queue/playlist_files.h"
#include "queue/queue_window.h"

void TamboroApp::BindQueue() {
    // Every connection uses bindings_ as its context, so all of them end together when it is
    // destroyed.
    const auto bind = [context = bindings_.get()](auto* sender, auto signal, auto handler) {
        QObject::connect(sender, signal, context, handler);
    };
    PlayQueue& queue = queueControl.queue();
    autoAdvance.SetUpNext(queue);
    // Gives nothing unless the queue holds at least two songs; otherwise it gives the song at
    // index 1.
    autoAdvance.queuedSecond = [&queue]() -> std::optional<SongRef> {
        if (queue.size() < 2) return std::nullopt;
        return queue.songs()[1].song;
    };
    catalogue.songAfter = [this](const SongRef& song) { return autoAdvance.SongAfter(song); };
    playStateDisplay.upNext = &queue;
    catalogue.songStarted = [this](const SongRef& song) { queueControl.OnSongStarted(song); };
    transport.isPlaylist = IsPlaylistPath;
    transport.openPlaylists = [this](const std::vector<std::string>& playlists) {
        queueControl.OpenPlaylists(playlists);
    };
    chrome.GiveExitKey(queueControl.queueWindow());
    // The kept song waits, as the start-up lists do, for the catalogue to answer.
    queueControl.SetSourceGate([this](std::function<void()> then) {
        if (startupListsHeld_)
            heldForCatalogue_.push_back(std::move(then));
        else
            then();
    });
    MainWindow& w = window;
    // Next and previous both cancel the gapless advance before moving, the same order the library
    // window and the MPRIS service use.
    const auto next = [this] {
        gaplessAdvance.Cancel();
        autoAdvance.AdvanceToNextSong();
    };
    const auto previous = [this] {
        gaplessAdvance.Cancel();
        queueControl.Previous();
    };
    const auto toggle = [this] { queueControl.ToggleChosenRow(); };
    const auto show = [this] { queueControl.ShowWindow(); };
    // The menu item, the keyboard shortcut and, for next and previous, the media key share one
    // handler, so every path behaves the same.
    bind(w.加入队列项, &MenuItem::chosen, toggle);
    bind(w.加入队列键, &QShortcut::activated, toggle);
    bind(w.播放队列项, &MenuItem::chosen, show);
    bind(w.队列键, &QShortcut::activated, show);
    bind(w.下一首项, &MenuItem::chosen, next);
    bind(w.下一首键, &QShortcut::activated, next);
    bind(w.媒体下一首键, &QShortcut::activated, next);
    bind(w.上一首项, &MenuItem::chosen, previous);
    bind(w.上一首键, &QShortcut::activated, previous);
    bind(w.媒体上一首键, &QShortcut::activated, previous);
    // What comes next may have changed: the song prepared ahead is chosen again.
    bind(&queue, &PlayQueue::changed, [this] { gaplessAdvance.Cancel(); });
}
