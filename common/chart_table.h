#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

enum class Script { kHan, kKana, kHangul, kLatin };

// One line of a chart table: a song qualifies when every condition present holds.
struct ChartLine {
    std::vector<std::string> genres;   // folded; genre contains any of them
    std::vector<std::string> singers;  // folded; singer contains any of them
    std::vector<std::string> titles;   // folded; title contains any of them
    int yearFrom = 0;                  // 0 = open
    int yearTo = 0;                    // 0 = open
    bool hasScript = false;
    Script script = Script::kHan;
    bool all = false;
};

// The songs of a chart are those matching any of its lines.
struct ChartRule {
    std::vector<ChartLine> lines;
    bool newest = false;  // newest years first instead of a stable shuffle
    uint32_t limit = 100;
};

using ChartTable = std::map<uint32_t, ChartRule>;

// How the terms of a line are folded before they are kept.
using FoldTerm = std::function<std::string(std::string_view)>;

// Parses chart lines ("ID<TAB>rule<TAB>rule..."); on a fault returns false and sets error to
// "line N: what". Ids mentioned in the text replace those ids of `table` as a whole. A
// "menu:NAME" rule names the chart in the list menu and does not choose songs.
bool ParseChartTable(std::string_view text, ChartTable& table, std::string& error,
                     const FoldTerm& fold);

// The charts of the list menu (common/charts.tsv), in that format.
std::string_view BuiltinChartText();

// Rule used for an id that no table mentions: a stable sample.
ChartRule SampleRule(uint32_t size);

}  // namespace catalogue
