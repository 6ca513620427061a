#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalogue/http_client.h"

// The catalogue requests of the window. The waiting happens on the HTTP client's own thread, so
// the window never waits on the network; each answer is applied on the user-interface thread. A
// newer request of the same purpose replaces one still in flight, whose answer is then never
// applied. The busy cursor shows while at least one request is in flight.
class CatalogueRequests : public QObject {
    Q_OBJECT
  public:
    // Search, charts and the start-up lists all fill the result list, so they share one purpose.
    // Prepare locates continuous play's next song ahead of its start, beside the user's plays.
    // Browse is 曲库's way to log in, beside the lists.
    enum Purpose { List, Keywords, Play, Download, Lyrics, Prepare, Browse, kPurposeCount };
    using Answer = std::function<void(const std::string& body)>;
    // The body and, beside it, why the request failed (HttpClient's words; empty: answered).
    using Reply = std::function<void(const std::string& body, const std::string& failure)>;

    explicit CatalogueRequests(HttpClient& http) : http_(http) {}
    ~CatalogueRequests() override;
    CatalogueRequests(const CatalogueRequests&) = delete;
    CatalogueRequests& operator=(const CatalogueRequests&) = delete;

    // Asks for `url`; `onAnswer` gets the body (empty on any failure). When this replaces a
    // request in flight, that one's `onReplaced` runs instead of its answer.
    void Fetch(Purpose purpose, const std::string& url, Answer onAnswer,
               std::function<void()> onReplaced = {});
    // Fetch, for callers that tell why a request failed.
    void FetchReply(Purpose purpose, const std::string& url, Reply onReply,
                    std::function<void()> onReplaced = {});
    // Drops the request of `purpose` in flight, if any: its answer is never applied, and its
    // `onReplaced` runs.
    void Drop(Purpose purpose);
    // Aborts every request in flight and refuses new ones: no answer is applied after this.
    void Close();
    // Requests asked for whose answers have not been applied yet.
    int inFlight() const;
    // Whether the latest request to the origin of `url` failed on the server's certificate.
    bool CertificateRefused(const std::string& url) const { return http_.CertificateRefused(url); }
    // The client the requests go through, for those that keep no place in this queue.
    HttpClient& http() const { return http_; }

    // Runs before each applied answer with its address and why it failed (empty: answered).
    std::function<void(const std::string& url, const std::string& failure)> onAnswered;

  private:
    struct Pending {
        uint64_t serial;
        HttpClient::Ticket ticket;
        std::string url;
        Reply onReply;
        std::function<void()> onReplaced;
    };
    // Aborts the request of `purpose` in flight and forgets it; returns its `onReplaced`.
    std::function<void()> TakePending(Purpose purpose);
    void Apply(Purpose purpose, uint64_t serial, const std::string& body,
               const std::string& failure);
    void UpdateBusyCursor();

    HttpClient& http_;
    std::array<std::optional<Pending>, kPurposeCount> pending_;
    uint64_t lastSerial_ = 0;
    bool closed_ = false;
    bool cursorShown_ = false;
};
