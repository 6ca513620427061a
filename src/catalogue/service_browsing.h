#pragma once

#include "catalogue/browse_fetches.h"
#include "catalogue/library_browsing.h"
#include "catalogue/requests.h"

// Browsing the program's own catalogue service through its JSON addresses (/api/…), which
// answer only requests carrying the service's secret; the songs carry their files' paths.
class ServiceBrowsing : public LibraryBrowsing {
  public:
    ServiceBrowsing(HttpClient& http, const CatalogueEndpoints& endpoints)
        : fetches_(http), endpoints_(endpoints) {}

    Ticket Singers(const Query& query, int offset, int limit,
                   std::function<void(Page<Singer>)> done) override;
    Ticket Albums(const Query& query, int offset, int limit,
                  std::function<void(Page<Album>)> done) override;
    Ticket Songs(const Query& query, int offset, int limit,
                 std::function<void(Page<Song>)> done) override;
    Ticket Cover(const std::string& cover, std::function<void(std::string bytes)> done) override;
    void Cancel(Ticket ticket) override { fetches_.Cancel(ticket); }

  private:
    std::string Url(const char* what, const Query& query, int offset, int limit) const;

    BrowseFetches fetches_;
    const CatalogueEndpoints& endpoints_;
};
