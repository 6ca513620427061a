/*
 * Folds chart terms as searches fold them when parsing, and builds the built-in chart table once,
 * on first use.
 */
#include "charts.h"

#include "search_fold.h"

namespace catalogue {
namespace {

constexpr uint32_t kStartupSampleSize = 30;

}  // namespace

bool ParseChartTable(std::string_view text, ChartTable& table, std::string& error) {
    return ParseChartTable(text, table, error, FoldForSearch);
}

const ChartTable& BuiltinCharts() {
    static const ChartTable table = [] {
        ChartTable t;
        // Ids 200–210 and 101 get a 30-sample rule before the built-in text is parsed into the
        // table.
        for (uint32_t id = 200; id <= 210; ++id) t[id] = SampleRule(kStartupSampleSize);
        t[101] = SampleRule(kStartupSampleSize);
        std::string error;
        ParseChartTable(BuiltinChartText(), t, error);
        return t;
    }();
    return table;
}

}  // namespace catalogue
