#include "catalogue/subsonic_charts.h"

#include "catalogue/text.h"

#include <QList>
#include <QString>
#include <map>

namespace {

using Chart = SubsonicChart;

const std::map<std::string, Chart>& Charts() {
    static const std::map<std::string, Chart> charts = {
        {"5",
         {Chart::Genres,
          {"easy listening", "new age", "ambient", "classical", "instrumental", "lounge", "chill",
           "轻音乐", "纯音乐"}}},
        {"6",
         {Chart::Genres,
          {"comedy", "spoken", "speech", "audiobook", "相声", "曲艺", "小品", "评书", "戏曲"}}},
        {"7", {Chart::Genres, {"children", "kids", "nursery", "儿歌", "少儿", "童谣"}}},
        {"8",
         {Chart::Genres,
          {"chinese", "民乐", "民族", "国乐", "traditional", "ethnic", "guzheng", "erhu", "古筝",
           "二胡"}}},
        {"112", {Chart::Filtered, {}, 0, 0, {Chart::Latin}}},
        {"103",
         {Chart::Filtered,
          {"duet", "对唱"},
          0,
          0,
          {},
          {"&", "/", "、", "feat.", "ft.", "与", "+"}}},
        {"100",
         {Chart::Genres,
          {"soundtrack", "film", "movie", "score", "musical", "ost", "影视", "原声", "电影",
           "电视"}}},
        {"106", {Chart::Genres, {"folk", "acoustic", "singer-songwriter", "民谣", "校园"}}},
        {"102", {Chart::Years, {}, 0, 1999}},
        {"107", {Chart::Years, {}, 0, 1989}},
        {"17", {Chart::Random, {}, 0, 0, {}, {}, 50}},
        {"2", {Chart::Newest}},
        {"1", {Chart::Filtered, {}, 0, 0, {Chart::Han}}},
        {"3", {Chart::Random, {}, 0, 0, {}, {}, 500}},
        {"4",
         {Chart::Genres,
          {"dance", "electronic", "electro", "techno", "house", "trance", "disco", "edm", "club",
           "dj", "舞曲", "电子"}}},
        {"113",
         {Chart::Filtered,
          {"j-pop", "k-pop", "jpop", "kpop", "anime", "j-rock", "enka", "日韩", "日本", "韩国"},
          0,
          0,
          {Chart::Kana, Chart::Hangul}}},
        {"110", {Chart::Genres, {"rock", "metal", "punk", "grunge", "摇滚"}}},
    };
    return charts;
}

struct Scripts {
    bool han = false, kana = false, hangul = false, latin = false;
};

Scripts ScriptsOf(const std::string& text) {
    Scripts found;
    for (const uint c : QString::fromStdString(text).toUcs4()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))
            found.han = true;
        else if (c >= 0x3040 && c <= 0x30FF)
            found.kana = true;
        else if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) ||
                 (c >= 0x3130 && c <= 0x318F))
            found.hangul = true;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F))
            found.latin = true;
    }
    return found;
}

}  // namespace

SubsonicChart SubsonicChartFor(const std::string& listId) {
    const auto it = Charts().find(listId);
    return it == Charts().end() ? SubsonicChart{} : it->second;
}

bool WrittenIn(const std::string& text, SubsonicChart::Script script) {
    const Scripts s = ScriptsOf(text);
    switch (script) {
        case SubsonicChart::Han:
            return s.han && !s.kana && !s.hangul;
        case SubsonicChart::Kana:
            return s.kana;
        case SubsonicChart::Hangul:
            return s.hangul;
        case SubsonicChart::Latin:
            return s.latin && !s.han && !s.kana && !s.hangul;
    }
    return false;
}

bool ContainsAnyWord(const std::string& text, const std::vector<std::string>& words) {
    const std::string folded = FoldedForSearch(text);
    for (const std::string& word : words)
        if (folded.find(FoldedForSearch(word)) != std::string::npos) return true;
    return false;
}
