#pragma once

#include <cstddef>
#include <string>
#include <vector>

class SettingsStore;

// The user's latest searches, kept in Zendrik.ini across runs for the hot keywords.

constexpr size_t kRecentSearches = 10;

// Newest first, no keyword twice, at most kRecentSearches.
std::vector<std::string> RecentSearches(SettingsStore& settings);
// Puts `keyword` first, dropping its earlier place and the oldest beyond the bound.
void RememberSearch(SettingsStore& settings, const std::string& keyword);
