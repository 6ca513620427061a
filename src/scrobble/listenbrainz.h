#pragma once

#include "scrobble/scrobble_service.h"

// ListenBrainz's submit-listens: JSON with the user's token in the Authorization header, up to
// 1000 listens an import. Rate limits come as X-RateLimit-* headers and status 429; a 400
// refuses the whole request.
class ListenBrainz : public ScrobbleService {
  public:
    static constexpr const char* kAddress = "https://api.listenbrainz.org";

    ListenBrainz(std::string address, std::string token)
        : address_(std::move(address)), token_(std::move(token)) {}

    size_t BatchSize() const override { return 1000; }
    HttpClient::Request NowPlayingRequest(const Listen& listen) const override;
    HttpClient::Request SubmitRequest(const std::vector<Listen>& listens) const override;
    SubmitResult Read(const HttpClient::Answer& answer, size_t count) const override;

  private:
    HttpClient::Request Post(const char* type, const std::vector<Listen>& listens,
                             bool withTime) const;

    std::string address_;
    std::string token_;
};
