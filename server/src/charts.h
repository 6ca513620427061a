#pragma once

#include <cstdint>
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

// Parses chart lines ("ID<TAB>rule<TAB>rule..."); on a fault returns false and sets error to
// "line N: what". Ids mentioned in the text replace those ids of `table` as a whole.
bool ParseChartTable(std::string_view text, ChartTable& table, std::string& error);

// The charts the service knows without a charts.tsv.
const ChartTable& BuiltinCharts();

// Rule used for an id that no table mentions: a stable sample.
ChartRule SampleRule(uint32_t size);

}  // namespace catalogue
