#pragma once

#include <string>
#include <string_view>

#include "common/chart_table.h"

namespace catalogue {

// Parses chart lines (see common/chart_table.h) with the terms folded as searches fold them.
bool ParseChartTable(std::string_view text, ChartTable& table, std::string& error);

// The charts the service knows without a charts.tsv.
const ChartTable& BuiltinCharts();

}  // namespace catalogue
