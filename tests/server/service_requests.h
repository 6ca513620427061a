#pragma once

// The client's side of the catalogue service's protocol, written out plainly for the service's
// tests: the wire form of addresses, the reading of answers, one request on its own connection.

#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* kLocationTail = "$$$$&listenreelect=0";

// The client's wire form of an address: space, control bytes, bytes >= 0x80 and "#<>\^`{|}
// are percent-encoded; everything else, & = $ % ? included, goes as it is.
inline std::string Wire(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F ||
            std::string_view("\"#<>\\^`{|}").find(ch) != std::string::npos) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

inline std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// The client's reading of a marked value: markers in any case, first occurrence only.
inline std::string TextBetween(const std::string& text, const std::string& start,
                               const std::string& end) {
    const std::string folded = Lower(text);
    const size_t p = folded.find(Lower(start));
    if (p == std::string::npos) return {};
    const size_t from = p + start.size();
    const size_t q = folded.find(Lower(end), from);
    if (q == std::string::npos) return {};
    return text.substr(from, q - from);
}

using Entry = std::pair<std::string, std::string>;  // title, singer

// Cuts a list response the way the client does: at "<name>", entry up to "</name>", "$$" fields.
inline std::vector<Entry> Entries(const std::string& body) {
    std::vector<Entry> out;
    size_t at = body.find("<name>");
    while (at != std::string::npos) {
        const size_t next = body.find("<name>", at + 6);
        std::string piece = body.substr(at + 6, next == std::string::npos ? next : next - at - 6);
        piece = piece.substr(0, piece.find("</name>"));
        const size_t sep = piece.find("$$");
        out.emplace_back(piece.substr(0, sep),
                         sep == std::string::npos ? "" : piece.substr(sep + 2));
        at = next;
    }
    return out;
}

inline std::vector<std::string> Titles(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
}

struct Got {
    int status = -1;
    std::string body;
};

inline Got Fetch(int port, const std::string& target, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);  // send the target exactly as built
    client.set_connection_timeout(5);
    client.set_read_timeout(20);
    auto res = client.Get(target, headers);
    if (!res) return {};
    return {res->status, res->body};
}
