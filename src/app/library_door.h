#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "catalogue/service_browsing.h"
#include "views/library_window.h"

class TamboroApp;

// The way into 曲库: the window is made at its first opening and browses what the source in use
// offers. What it plays, downloads or shows lyrics of becomes the main list's rows, so that the
// list's commands and continuous play take them from there.
class LibraryDoor {
  public:
    explicit LibraryDoor(TamboroApp& app);
    ~LibraryDoor();

    void Open();
    // The source in use changed, or what it offers did.
    void SourceChanged();
    // The window; null before the first opening.
    LibraryWindow* window() const { return window_.get(); }
    // The program's own service, browsed through its JSON addresses.
    ServiceBrowsing& serviceBrowsing() { return serviceBrowsing_; }

  private:
    // Makes `songs` the list and chooses the first row.
    void List(const std::vector<SongRef>& songs);

    TamboroApp& app_;
    ServiceBrowsing serviceBrowsing_;
    std::unique_ptr<LibraryWindow> window_;
};
