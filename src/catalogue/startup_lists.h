#pragma once

#include <functional>

class CatalogueSource;
class MainWindow;

// The two catalogue lists shown at start and on refresh, and the hot-keywords box.
class StartupLists {
  public:
    StartupLists(MainWindow& window, CatalogueSource& source) : window_(window), source_(source) {}

    // The first list, then the second, then the hot keywords: each request is made once the
    // one before it has answered. Rows already listed (files given at start) stay, and only the
    // hot keywords load.
    void LoadAtStart();
    // Empties the list at once; each list is asked for once the one before it has answered, and
    // both are shown together. `then` runs after that, or when a newer list replaces these.
    void LoadStartupLists(std::function<void()> then = {});
    void RefreshLists();
    void LoadHotKeywords();

  private:
    MainWindow& window_;
    CatalogueSource& source_;
};
