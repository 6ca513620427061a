/*
 * Builds the catalogue service's plain-HTTP request addresses by joining fixed paths and query
 * strings to the host. Arguments go in unescaped. LyricsFileUrl checks the id with IsPlainDecimal
 * first, because stoull in LyricsDirectoryParts throws on text that is not a number, and
 * IsPlainDecimal's 18-digit limit keeps the id within its range.
 */
#include "catalogue/requests.h"

#include "catalogue/text.h"
#include "common/text_basics.h"

namespace {
std::string Address(const std::string& host, const std::string& pathAndQuery) {
    return "http://" + host + pathAndQuery;
}
}  // namespace

std::string ChartListUrl(const std::string& host, const std::string& listId) {
    return Address(host, "/x?op=22&listid=" + listId);
}

std::string SearchUrl(const std::string& host, const std::string& keyword) {
    return Address(host, "/x?op=7&mode=1&count=1&title=" + keyword);
}

std::string SongLocationUrl(const std::string& host, const std::string& songQuery) {
    return Address(host, "/x?op=12&count=1&mtype=2&title=" + songQuery + "$$$$&listenreelect=0");
}

bool IsPlainDecimal(const std::string& text) {
    return ParseDecimal(text, 18).has_value();
}

std::vector<std::string> LyricsDirectoryParts(const std::string& lyricsId) {
    // Integer arithmetic gives the exact decimal text of id / 100.
    const unsigned long long n = std::stoull(lyricsId);
    std::string quotient = std::to_string(n / 100);
    // Example: 12345 gives "123" and rest 45, so "123.45". 1230 gives "12.3", because the zero
    // last digit is left out. 1200 gives just "12".
    if (const unsigned long long rest = n % 100; rest != 0) {
        quotient += '.';
        quotient += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) quotient += static_cast<char>('0' + rest % 10);
    }
    return SplitText(quotient, ".");
}

std::string LyricsFileUrl(const std::string& host, const std::string& lyricsId) {
    if (!IsPlainDecimal(lyricsId)) return {};
    return Address(host,
                   "/bdlrc/" + LyricsDirectoryParts(lyricsId).front() + "/" + lyricsId + ".lrc");
}
