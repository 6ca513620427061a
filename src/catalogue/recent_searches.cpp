/*
 * Keeps the recent search keywords as one settings text, newest first, joined by line breaks.
 * RecentSearches splits that text, drops empty pieces and repeats, and stops at kRecentSearches.
 * RememberSearch reads that list, moves the keyword to the front, cuts the list to the bound and
 * writes all of it back.
 */
#include "catalogue/recent_searches.h"

#include <algorithm>

#include "playback/settings_store.h"

namespace {
constexpr const char* kKey = "Subsonic/recentSearches";
// A keyword is one line of the search box: a line break cannot be in one.
constexpr char kSeparator = '\n';
}  // namespace

std::vector<std::string> RecentSearches(SettingsStore& settings) {
    std::vector<std::string> keywords;
    const std::string text = settings.ReadText(kKey);
    size_t start = 0;
    while (start < text.size() && keywords.size() < kRecentSearches) {
        // On the last piece find gives npos, and min turns it into the text's end, so start passes
        // the end and the loop stops.
        const size_t end = std::min(text.find(kSeparator, start), text.size());
        std::string keyword = text.substr(start, end - start);
        if (!keyword.empty() &&
            std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
            keywords.push_back(std::move(keyword));
        start = end + 1;
    }
    return keywords;
}

void RememberSearch(SettingsStore& settings, const std::string& keyword) {
    // A keyword holding the separator would read back as two, so it is not kept.
    if (keyword.empty() || keyword.find(kSeparator) != std::string::npos) return;
    std::vector<std::string> keywords = RecentSearches(settings);
    std::erase(keywords, keyword);
    keywords.insert(keywords.begin(), keyword);
    if (keywords.size() > kRecentSearches) keywords.resize(kRecentSearches);
    std::string text;
    for (const std::string& k : keywords) text += (text.empty() ? "" : "\n") + k;
    settings.WriteText(kKey, text);
}
