#pragma once

#include <string>
#include <vector>

#include "catalogue/http_client.h"
#include "catalogue/requests.h"

struct AppState;
class Dialogs;
class MainWindow;

// Fills the result list from a keyword search or a chart list, one row per catalogue entry:
// the running number, the singer (or "Orvanta") and the song title.
class ResultLists {
  public:
    ResultLists(AppState& state, MainWindow& window, HttpClient& http, Dialogs& dialogs,
                const CatalogueEndpoints& endpoints)
        : state_(state), window_(window), http_(http), dialogs_(dialogs), endpoints_(endpoints) {}

    void SearchByKeyword();
    void LoadChartList(const std::string& listId);
    // Appends one row for one piece of a list response.
    void AppendEntryRow(const std::string& piece, int number);
    void ShowRowInSearchBox();
    void SearchPickedKeyword();

  private:
    // One row for every piece after the first, numbered from 1.
    void FillFromPieces(const std::vector<std::string>& pieces);

    AppState& state_;
    MainWindow& window_;
    HttpClient& http_;
    Dialogs& dialogs_;
    const CatalogueEndpoints& endpoints_;
};
