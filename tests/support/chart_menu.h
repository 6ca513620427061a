#pragma once

#include <utility>

// The list menu's chart items, in menu order, and the list id each one asks the catalogue for.
inline constexpr std::pair<const char*, const char*> kExpectedCharts[] = {
    {"轻声音乐", "5"},    {"相声曲艺", "6"},   {"少儿歌曲", "7"},   {"中国民乐", "8"},
    {"欧美金曲", "112"},  {"热门对唱", "103"}, {"影视金曲", "100"}, {"校园民谣", "106"},
    {"经典老歌", "102"},  {"流金岁月", "107"}, {"分类试听", "17"},  {"新歌TOP100", "2"},
    {"中文金曲榜", "1"},  {"歌曲TOP500", "3"}, {"流行DJ舞曲", "4"}, {"日韩流行风", "113"},
    {"摇滚歌曲榜", "110"}};
