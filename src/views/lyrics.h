#pragma once

#include <memory>

struct AppState;
struct LyricsAnswer;
class CatalogueSource;
class Dialogs;
class LyricsWindow;
class MainWindow;
class Notices;
class UrlOpener;

// The lyrics of the selected song: lyrics the source hands over as text (timed or not) show in a
// lyrics window of the program's own; a lyrics address that serves a web page opens in the
// browser.
class Lyrics {
  public:
    Lyrics(MainWindow& window, CatalogueSource& source, Dialogs& dialogs, UrlOpener& opener,
           Notices& notices);
    ~Lyrics();

    // Asks the source for the song's lyrics; they show when it has answered.
    void OpenLyrics();
    // The window of the last lyrics shown as text; null before any.
    LyricsWindow* window() const { return lyricsWindow_.get(); }

  private:
    void Show(const LyricsAnswer& answer);

    MainWindow& window_;
    CatalogueSource& source_;
    Dialogs& dialogs_;
    UrlOpener& opener_;
    std::unique_ptr<LyricsWindow> lyricsWindow_;
    Notices& notices_;
};
