#pragma once

#include <string>
#include <vector>

// Where the catalogue service and the hot-keywords page are. Fixed at build time; tests point
// them at a fixture.
struct CatalogueEndpoints {
    std::string host = TAMBORO_CATALOGUE_HOST;
    std::string keywordsUrl = TAMBORO_KEYWORDS_URL;
};

// The request addresses. Arguments are appended exactly as given: neither escaped nor trimmed.
std::string ChartListUrl(const std::string& host, const std::string& listId);
std::string SearchUrl(const std::string& host, const std::string& keyword);
std::string SongLocationUrl(const std::string& host, const std::string& songQuery);
// The directory is the whole part of id / 100. Empty when the id is not a plain non-negative
// decimal number.
std::string LyricsFileUrl(const std::string& host, const std::string& lyricsId);

// True for 1 to 18 ASCII digits and nothing else.
bool IsPlainDecimal(const std::string& text);

// id / 100 written in decimal (no trailing zeros, no "." for a whole number), cut at ".": the
// first piece is the lyrics directory. Only for plain decimal ids.
std::vector<std::string> LyricsDirectoryParts(const std::string& lyricsId);
