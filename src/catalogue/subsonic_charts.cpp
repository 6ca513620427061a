/*
 * Builds, once per run, a map from list ids to chart descriptions by parsing the built-in chart
 * table and reducing each rule with ChartOf. SubsonicChartFor looks an id up in that map and gives
 * a default chart (Random, limit 100) for an id it lacks. WrittenIn and ContainsAnyWord are the
 * tests a caller applies to titles, singers and genres. WrittenIn scans the text once into four
 * script flags, and ContainsAnyWord compares folded forms of both sides.
 */
#include "catalogue/subsonic_charts.h"

#include "catalogue/text.h"
#include "common/chart_table.h"
#include "common/scripts.h"

#include <QList>
#include <QString>
#include <map>

namespace {

using Chart = SubsonicChart;

SubsonicChart::Script ScriptOf(catalogue::Script script) {
    switch (script) {
        case catalogue::Script::kHan:
            return Chart::Han;
        case catalogue::Script::kKana:
            return Chart::Kana;
        case catalogue::Script::kHangul:
            return Chart::Hangul;
        case catalogue::Script::kLatin:
            return Chart::Latin;
    }
    // Reached only with a value outside the four enumerators.
    return Chart::Han;
}

// The nearest calls to a rule of the chart table. A chart of years takes its first line's years
// and the genres of its other lines.
Chart ChartOf(const catalogue::ChartRule& rule) {
    Chart chart;
    chart.limit = rule.limit;
    // A newest rule ignores its lines entirely.
    if (rule.newest) return chart.kind = Chart::Newest, chart;
    bool genresOnly = true;
    bool years = false;
    for (const catalogue::ChartLine& line : rule.lines) {
        // One "all" line makes the whole chart Random, dropping any words already gathered from
        // earlier lines.
        if (line.all) return chart.kind = Chart::Random, chart;
        // Only the first line with a year sets the range. Lines (1990–1999, rock) then (0–0, pop)
        // give Years 1990–1999 with words {rock, pop}.
        if (!years && (line.yearFrom != 0 || line.yearTo != 0)) {
            years = true;
            chart.fromYear = line.yearFrom;
            chart.toYear = line.yearTo;
        }
        chart.words.insert(chart.words.end(), line.genres.begin(), line.genres.end());
        chart.singerWords.insert(chart.singerWords.end(), line.singers.begin(), line.singers.end());
        if (line.hasScript) chart.scripts.push_back(ScriptOf(line.script));
        // A single line with a script or singers makes the chart Filtered, unless years were
        // found.
        genresOnly = genresOnly && !line.hasScript && line.singers.empty();
    }
    chart.kind = years ? Chart::Years : genresOnly ? Chart::Genres : Chart::Filtered;
    return chart;
}

const std::map<std::string, Chart>& Charts() {
    // A static local, so the table is parsed only on the first call.
    static const std::map<std::string, Chart> charts = [] {
        catalogue::ChartTable table;
        std::string error;
        // The terms stay as written: ContainsAnyWord folds both sides.
        catalogue::ParseChartTable(catalogue::BuiltinChartText(), table, error,
                                   [](std::string_view term) { return std::string(term); });
        std::map<std::string, Chart> byId;
        // Keys are the ids in decimal, so a list id must be written the same way: "7" matches,
        // "07" does not.
        for (const auto& [id, rule] : table) byId[std::to_string(id)] = ChartOf(rule);
        return byId;
    }();
    return charts;
}

struct Scripts {
    bool han = false, kana = false, hangul = false, latin = false;
};

Scripts ScriptsOf(const std::string& text) {
    Scripts found;
    // toUcs4 makes a character outside the basic plane one code point, not two surrogate halves.
    for (const uint c : QString::fromStdString(text).toUcs4()) {
        found.han = found.han || IsHan(c);
        found.kana = found.kana || IsKana(c);
        found.hangul = found.hangul || IsHangul(c);
        found.latin = found.latin || IsLatinLetter(c);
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
            // "東京" counts as Han, but "東京ラブ" does not, because kana sits beside it.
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
