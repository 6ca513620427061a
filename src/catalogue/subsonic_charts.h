#pragma once

#include <string>
#include <vector>

// What each chart of the list menu means on a Subsonic server, the nearest calls to the chart
// table of the catalogue service:
// - Genres: the songs of every server genre whose name contains one of `words`;
// - Years: the songs of the genres named by `words`, then random songs from the years given
//   (0 = open);
// - Newest: the songs of the newest albums;
// - Random: random songs of the whole catalogue;
// - Filtered: pages of the whole catalogue kept where the title or singer is written in one of
//   `scripts`, the singer contains one of `singerWords`, or the genre one of `words`.
struct SubsonicChart {
    enum Kind { Genres, Years, Newest, Random, Filtered };
    enum Script { Han, Kana, Hangul, Latin };
    Kind kind = Random;
    std::vector<std::string> words = {};
    int fromYear = 0;
    int toYear = 0;
    std::vector<Script> scripts = {};
    std::vector<std::string> singerWords = {};
    size_t limit = 100;
};

SubsonicChart SubsonicChartFor(const std::string& listId);

// Whether `text` holds a letter of `script`. Han counts only without kana and hangul beside it,
// Latin only without Han, kana and hangul: a Japanese title with kanji is Japanese.
bool WrittenIn(const std::string& text, SubsonicChart::Script script);

// Whether `text` contains one of `words`, case ignored.
bool ContainsAnyWord(const std::string& text, const std::vector<std::string>& words);
