#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <string>

#include "catalogue/http_client.h"

// GETs for browsing, several at once: each answer is read on the HTTP client's thread by `read`
// and what it makes is handed to `done` on the user-interface thread, unless cancelled first.
class BrowseFetches {
  public:
    using Ticket = uint64_t;
    explicit BrowseFetches(HttpClient& http) : http_(http) {}
    ~BrowseFetches();
    BrowseFetches(const BrowseFetches&) = delete;
    BrowseFetches& operator=(const BrowseFetches&) = delete;

    template <class Made>
    Ticket Fetch(const std::string& url,
                 std::function<Made(const std::string& body, const std::string& failure)> read,
                 std::function<void(Made)> done) {
        return Start(url, [read = std::move(read), done = std::move(done)](
                              const std::string& body, const std::string& failure) {
            auto made = std::make_shared<Made>(read(body, failure));
            return std::function<void()>([done, made] { done(std::move(*made)); });
        });
    }
    void Cancel(Ticket ticket);

  private:
    using Reader = std::function<std::function<void()>(const std::string&, const std::string&)>;
    Ticket Start(const std::string& url, Reader reader);

    HttpClient& http_;
    QObject context_;  // the answers' way to the user-interface thread
    Ticket next_ = 0;
    std::map<Ticket, HttpClient::Ticket> pending_;  // ours to theirs
};
