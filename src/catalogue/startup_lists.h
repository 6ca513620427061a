#pragma once

#include "catalogue/http_client.h"
#include "catalogue/requests.h"

struct AppState;
class MainWindow;
class RandomSource;
class ResultLists;

// The two random catalogue lists shown at start and on refresh, and the hot-keywords box.
class StartupLists {
  public:
    StartupLists(AppState& state, MainWindow& window, HttpClient& http, RandomSource& random,
                 ResultLists& lists, const CatalogueEndpoints& endpoints)
        : state_(state),
          window_(window),
          http_(http),
          random_(random),
          lists_(lists),
          endpoints_(endpoints) {}

    void LoadStartupLists();
    void RefreshLists();
    void LoadHotKeywords();

  private:
    AppState& state_;
    MainWindow& window_;
    HttpClient& http_;
    RandomSource& random_;
    ResultLists& lists_;
    const CatalogueEndpoints& endpoints_;
};
