#pragma once

struct AppState;
class Dialogs;
class MainWindow;
class Notices;
class SongResolver;
class UrlOpener;
struct CatalogueEndpoints;

// Opens the lyrics file of the selected song in the web browser.
class Lyrics {
  public:
    Lyrics(AppState& state, MainWindow& window, SongResolver& resolver, Dialogs& dialogs,
           UrlOpener& opener, const CatalogueEndpoints& endpoints, Notices& notices)
        : state_(state),
          window_(window),
          resolver_(resolver),
          dialogs_(dialogs),
          opener_(opener),
          endpoints_(endpoints),
          notices_(notices) {}

    // Asks for the song's location; the lyrics open when it has answered.
    void OpenLyrics();

  private:
    void OpenLyricsFile();

    AppState& state_;
    MainWindow& window_;
    SongResolver& resolver_;
    Dialogs& dialogs_;
    UrlOpener& opener_;
    const CatalogueEndpoints& endpoints_;
    Notices& notices_;
};
