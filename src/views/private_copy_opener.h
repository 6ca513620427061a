#pragma once

#include <QObject>
#include <QTemporaryFile>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/http_client.h"
#include "views/url_opener.h"

class OriginAccessBook;

// The browser cannot send a catalogue's secret: an address whose origin is granted one is
// fetched here, with it, and the browser gets a private copy (only this user may read it, in the
// user's runtime folder, removed when this object goes). Every other address goes to `opener`
// as it is.
class PrivateCopyOpener : public UrlOpener {
  public:
    PrivateCopyOpener(UrlOpener& opener, HttpClient& http, const OriginAccessBook& access)
        : opener_(opener), http_(http), access_(access) {}
    ~PrivateCopyOpener() override;
    PrivateCopyOpener(const PrivateCopyOpener&) = delete;
    PrivateCopyOpener& operator=(const PrivateCopyOpener&) = delete;

    void Open(const std::string& url, Failed failed) override;

  private:
    void OpenCopy(const std::string& body, const Failed& failed);

    UrlOpener& opener_;
    HttpClient& http_;
    const OriginAccessBook& access_;
    // Answers come back to the user-interface thread through this object's queue.
    QObject context_;
    HttpClient::Ticket ticket_ = 0;
    std::vector<std::unique_ptr<QTemporaryFile>> copies_;
};
