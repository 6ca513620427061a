#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue_requests.h"
#include "catalogue/requests.h"

struct AppState;
class Dialogs;
class MainWindow;

// Fills the result list from a keyword search or a chart list, one row per catalogue entry:
// the running number, the singer (or "Orvanta") and the song title.
class ResultLists {
  public:
    ResultLists(AppState& state, MainWindow& window, CatalogueRequests& requests, Dialogs& dialogs,
                const CatalogueEndpoints& endpoints)
        : state_(state),
          window_(window),
          requests_(requests),
          dialogs_(dialogs),
          endpoints_(endpoints) {}

    // Both empty the list at once and fill it when the answer comes.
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
    CatalogueRequests& requests_;
    Dialogs& dialogs_;
    const CatalogueEndpoints& endpoints_;
};
