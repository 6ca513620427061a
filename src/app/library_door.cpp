/*
 * Builds the library window on its first Open and wires its requests into the main application.
 * Play, download and lyrics first replace the main list with the chosen songs and select row 0, so
 * the existing transport, download and lyrics routines act on that row. Searches go through the
 * main window's search box and the list's keyword search, and add-to-queue goes straight to the
 * queue. Each Open and each source change hand the window the catalogue's current browsing.
 */
#include "app/library_door.h"

#include <QLineEdit>

#include "app/tamboro_app.h"

LibraryDoor::LibraryDoor(TamboroApp& app)
    : app_(app), serviceBrowsing_(app.platform.http, app.platform.endpoints) {}

LibraryDoor::~LibraryDoor() = default;

void LibraryDoor::Open() {
    if (!window_) {
        window_ = std::make_unique<LibraryWindow>(app_.platform.settings);
        LibraryWindow& w = *window_;
        app_.chrome.GiveExitKey(w);
        // The window is the context object, so these connections are dropped when it is destroyed.
        QObject::connect(&w, &LibraryWindow::playRequested, &w,
                         [this](const std::vector<SongRef>& songs) {
                             List(songs);
                             // The gapless advance is cancelled before the selected row plays, the
                             // same order the queue's next and previous commands use, because the
                             // list under it has just changed.
                             app_.gaplessAdvance.Cancel();
                             app_.transport.PlaySelectedRow();
                         });
        w.addToQueue = [this](const std::vector<SongRef>& songs) {
            app_.queueControl.AddSongs(songs);
        };
        QObject::connect(&w, &LibraryWindow::downloadRequested, &w, [this](const SongRef& song) {
            List({song});
            app_.downloads.StartDownload();
        });
        QObject::connect(&w, &LibraryWindow::lyricsRequested, &w, [this](const SongRef& song) {
            List({song});
            app_.lyrics.OpenLyrics();
        });
        QObject::connect(&w, &LibraryWindow::searchRequested, &w, [this](const QString& text) {
            // The search runs as if typed by the user: the text is placed in the main window's box
            // before the list's keyword search starts.
            app_.window.搜索框->setText(text);
            app_.lists.SearchByKeyword();
        });
    }
    window_->SetBrowsing(app_.catalogue.Browsing());
    window_->Open();
}

void LibraryDoor::SourceChanged() {
    if (window_) window_->SetBrowsing(app_.catalogue.Browsing());
}

void LibraryDoor::List(const std::vector<SongRef>& songs) {
    app_.catalogue.ShowSongs(songs);
    // Selecting row 0 makes the first of `songs` the target of the play, download and lyrics steps
    // that follow List.
    app_.window.播放列表框->setSelectedRow(0);
}
