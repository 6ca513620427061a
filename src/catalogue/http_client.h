#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "catalogue/wire_address.h"

// One blocking HTTP GET: the whole body as bytes, unchanged, or the empty text on any failure.
// Status codes are not examined.
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual std::string FetchText(const std::string& url) = 0;
};

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds requestTimeout{15000};
    size_t maxBodyBytes = 8 * 1024 * 1024;
    long maxRedirects = 5;
};

class CurlHttpClient : public HttpClient {
  public:
    explicit CurlHttpClient(HttpLimits limits = {}) : limits_(limits) {}
    std::string FetchText(const std::string& url) override;

  private:
    HttpLimits limits_;
};
