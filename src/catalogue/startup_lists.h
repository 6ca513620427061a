#pragma once

#include <functional>

#include "catalogue/catalogue_requests.h"
#include "catalogue/requests.h"

struct AppState;
class MainWindow;
class RandomSource;
class ResultLists;

// The two random catalogue lists shown at start and on refresh, and the hot-keywords box.
class StartupLists {
  public:
    StartupLists(AppState& state, MainWindow& window, CatalogueRequests& requests,
                 RandomSource& random, ResultLists& lists, const CatalogueEndpoints& endpoints)
        : state_(state),
          window_(window),
          requests_(requests),
          random_(random),
          lists_(lists),
          endpoints_(endpoints) {}

    // The first list, then the second, then the hot keywords: each request is made once the
    // one before it has answered.
    void LoadAtStart();
    // Empties the list at once; each list is asked for once the one before it has answered, and
    // both are shown together. `then` runs after that, or when a newer list replaces these.
    void LoadStartupLists(std::function<void()> then = {});
    void RefreshLists();
    void LoadHotKeywords();

  private:
    void ShowBothLists();

    AppState& state_;
    MainWindow& window_;
    CatalogueRequests& requests_;
    RandomSource& random_;
    ResultLists& lists_;
    const CatalogueEndpoints& endpoints_;
};
