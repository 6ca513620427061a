#pragma once

// The song-location request as it reaches the loopback catalogue, and the answer it gets.

#include <string>
#include <vector>

#include "support/http_fixture.h"

// The raw target asking for `songQuery` ("title$$singer", or "title$$" with no singer shown).
inline std::string LocationTarget(const std::string& songQuery) {
    return "/x?op=12&count=1&mtype=2&title=" + songQuery + "$$$$&listenreelect=0";
}

inline std::string LocationAnswer(const std::string& encoded, const std::string& decoded) {
    return "<encode>" + encoded + "</encode><decode>" + decoded + "</decode>";
}

// The song-location requests among all the fixture has seen, in order.
inline std::vector<std::string> LocationRequests(const HttpFixture& fixture) {
    std::vector<std::string> out;
    for (const auto& t : fixture.targets())
        if (t.rfind("/x?op=12&", 0) == 0) out.push_back(t);
    return out;
}
