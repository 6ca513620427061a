#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/http_client.h"
#include "scrobble/listen.h"

// What a service made of a batch of listens.
struct SubmitResult {
    enum Kind {
        Taken,         // answered: each listen's fate says what became of it
        Again,         // not answered or not now: the whole batch is sent again later
        Invalid,       // the batch was refused as invalid, without saying which listen
        Unauthorized,  // the token or session is refused: nothing goes until the user mends it
    };
    enum Fate { Kept, Refused, Later };

    Kind kind = Again;
    // Taken: one a listen of the batch; empty when all were kept.
    std::vector<Fate> fates;
    // How long the service asks to be left alone before the next request; 0: not said.
    std::chrono::seconds wait{0};
};

// A listening service's requests and the reading of its answers; the sending, the queue and
// the waiting are ListenSender's.
class ScrobbleService {
  public:
    virtual ~ScrobbleService() = default;
    // The most listens one request may carry.
    virtual size_t BatchSize() const = 0;
    virtual HttpClient::Request NowPlayingRequest(const Listen& listen) const = 0;
    virtual HttpClient::Request SubmitRequest(const std::vector<Listen>& listens) const = 0;
    virtual SubmitResult Read(const HttpClient::Answer& answer, size_t count) const = 0;
};
