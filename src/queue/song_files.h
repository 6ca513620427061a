#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "catalogue/library_browsing.h"

class CatalogueSource;

// Finds the files of the user's own songs that a list names only by title and singer (the
// program's own service names its files when browsed, not in its lists), so that a playlist can
// name them too. Answers come on the user-interface thread; none once this object is gone.
class SongFiles {
  public:
    explicit SongFiles(CatalogueSource& source) : source_(source) {}
    ~SongFiles();
    SongFiles(const SongFiles&) = delete;
    SongFiles& operator=(const SongFiles&) = delete;

    // `found` gets the library's song of that title and singer, with its file, when the source
    // can browse and knows one. Songs that name their file or their id already are not asked for.
    void Find(const SongRef& song, std::function<void(const SongRef& file)> found);

  private:
    CatalogueSource& source_;
    std::vector<std::pair<LibraryBrowsing*, LibraryBrowsing::Ticket>> pending_;
};
