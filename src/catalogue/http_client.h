#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/wire_address.h"

class OriginAccessBook;

// HTTP GETs that run away from the caller's thread. Each answer is the whole body as bytes,
// unchanged, or the empty text on any failure; status codes do not change the body. Beside the
// body comes why the request failed, in Chinese: empty when it was answered with a success
// status, the HTTP status when the server refused, the network error when there was no answer.
class HttpClient {
  public:
    using Ticket = uint64_t;
    using Done = std::function<void(std::string body, std::string failure)>;

    // A request with a body of its own (a POST) or extra headers ("Name: value"), for web
    // services that answer through the status and headers as well as the body.
    struct Request {
        std::string url;
        std::vector<std::string> headers;
        std::string postBody;  // sent as a POST when not empty
    };
    struct Answer {
        long status = 0;  // 0 when no answer came
        std::string body;
        std::string failure;
        std::map<std::string, std::string> headers;  // names in lower case, the last of a name
    };
    using Answered = std::function<void(Answer answer)>;

    virtual ~HttpClient() = default;
    // Starts a GET of `url`. `done` runs once, on a thread of the client's own, unless the
    // request is aborted first.
    virtual Ticket Start(const std::string& url, Done done) = 0;
    // Starts `request`; `answered` runs as `done` does.
    virtual Ticket Send(Request request, Answered answered) = 0;
    // Ends the request: once this returns, its `done` never runs (it may have run before).
    virtual void Abort(Ticket ticket) = 0;
    // Whether the latest answered request to the origin of `url` failed on the server's
    // certificate.
    virtual bool CertificateRefused(const std::string&) const { return false; }
};

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds requestTimeout{15000};
    size_t maxBodyBytes = 8 * 1024 * 1024;
    long maxRedirects = 5;
};

// The requests run on one worker thread with libcurl's multi interface, all at once; destroying
// the client aborts those still running and joins the worker. A request to an origin granted a
// bearer token in `access` carries it (libcurl drops it on a redirect to another origin).
class CurlHttpClient : public HttpClient {
  public:
    explicit CurlHttpClient(HttpLimits limits = {}, const OriginAccessBook* access = nullptr);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    Ticket Start(const std::string& url, Done done) override;
    Ticket Send(Request request, Answered answered) override;
    void Abort(Ticket ticket) override;
    // The server certificate (PEM) of the latest answered request to the origin of `url`, and
    // whether it was refused; an empty PEM when that request met none.
    struct ShownCertificate {
        std::string pem;
        bool refused = false;
    };
    ShownCertificate CertificateShown(const std::string& url) const;
    bool CertificateRefused(const std::string& url) const override {
        return CertificateShown(url).refused;
    }
    // Starts a GET and waits for its answer on the calling thread.
    std::string FetchText(const std::string& url);

  private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};
