#pragma once

#include <string>

class CatalogueSource;
class Dialogs;
class MainWindow;

// The list commands of the window: a keyword search and the charts empty the list at once and
// the catalogue source fills it when its answer comes.
class ResultLists {
  public:
    ResultLists(MainWindow& window, CatalogueSource& source, Dialogs& dialogs)
        : window_(window), source_(source), dialogs_(dialogs) {}

    void SearchByKeyword();
    void LoadChartList(const std::string& listId);
    void ShowRowInSearchBox();
    void SearchPickedKeyword();

  private:
    MainWindow& window_;
    CatalogueSource& source_;
    Dialogs& dialogs_;
};
