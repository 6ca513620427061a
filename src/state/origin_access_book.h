#pragma once

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "state/origin_access.h"

// The origin of an absolute http or https address, written as OriginAccess::origin is
// ("scheme://host:port", lower case, the port always written); empty for anything else.
inline std::string OriginOf(const std::string& url) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return {};
    const std::string scheme = lower(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return {};
    const size_t start = schemeEnd + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // The port follows the last colon outside an IPv6 literal's brackets.
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    const bool hasPort =
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    std::string host = lower(hasPort ? authority.substr(0, colon) : authority);
    std::string port = hasPort ? authority.substr(colon + 1) : "";
    if (host.empty()) return {};
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    if (port.find_first_not_of("0123456789") != std::string::npos) return {};
    return scheme + "://" + host + ":" + port;
}

// The request header that carries the access's secret; empty when it holds none.
inline std::string AuthorizationHeader(const OriginAccess& access) {
    return access.bearerToken.empty() ? std::string()
                                      : "Authorization: Bearer " + access.bearerToken;
}

// The per-origin access granted while the program runs: the bundled service's secret is made
// after the HTTP clients exist, so they read it here, each on its own thread, per request.
class OriginAccessBook {
  public:
    // Replaces what was granted to the same origin.
    void Grant(const OriginAccess& access) {
        std::lock_guard lock(mutex_);
        std::erase_if(list_, [&](const OriginAccess& a) { return a.origin == access.origin; });
        list_.push_back(access);
    }
    // What was granted to the origin of `url`; empty fields for any other address.
    OriginAccess For(const std::string& url) const {
        const std::string origin = OriginOf(url);
        std::lock_guard lock(mutex_);
        for (const OriginAccess& a : list_)
            if (!origin.empty() && a.origin == origin) return a;
        return {};
    }

  private:
    mutable std::mutex mutex_;
    OriginAccessList list_;
};
