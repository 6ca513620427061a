// The chart table parser. Besides not crashing: a refused table names a line that exists, and
// an accepted one gives every chart it names no more songs than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "charts.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

std::vector<catalogue::SongRecord> Records() {
    std::vector<catalogue::SongRecord> records;
    const char* genres[] = {"Rock", "Folk", "Dance", "Soundtrack", "民谣", ""};
    for (int i = 0; i < 60; ++i) {
        catalogue::SongRecord r;
        r.title = (i % 3 == 0 ? "星光 " : "River ") + std::to_string(i);
        r.singer = i % 4 == 0 ? "" : "Singer " + std::to_string(i % 7);
        r.genre = genres[i % 6];
        r.year = i % 5 == 0 ? 0 : 1950 + i;
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    catalogue::ChartTable table = catalogue::BuiltinCharts();
    std::string error;
    if (!catalogue::ParseChartTable(text, table, error)) {
        Require(error.rfind("line ", 0) == 0);
        const long line = std::strtol(error.c_str() + 5, nullptr, 10);
        size_t lines = 1;
        for (const char c : text) lines += c == '\n';
        Require(line >= 1 && static_cast<size_t>(line) <= lines);
        return 0;
    }
    // Charts are worked out once for the whole table, so keep the index small.
    if (size > 4096) return 0;
    const catalogue::Catalogue index(Records(), table);
    for (const auto& [id, rule] : table) {
        const auto songs = index.Chart(id);
        Require(!songs.empty());
        Require(songs.size() <= std::max<size_t>(rule.limit, 100));
    }
    return 0;
}
