/*
 * Turns tab-separated chart lines into a ChartTable: each line's first field is an id, and
 * ParseRule turns each further field into conditions on a ChartLine or into the order and limit of
 * the chart. Results collect in a local table and reach the caller's table only when every line
 * parses, so refused text leaves it unchanged. Lines sharing an id add lines to one chart.
 */
#include "common/chart_table.h"

#include "common/text_basics.h"

namespace catalogue {
namespace {

constexpr std::string_view kBuiltin =
#include "charts_text.inc"
    ;

// Always returns at least one piece: empty text gives one empty piece, and "a,,b" gives "a", ""
// and "b".
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(sep, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// An empty side is an open bound and reads as 0; otherwise only 1 to 9999 are accepted.
bool ParseYear(std::string_view text, int& year) {
    uint32_t v;
    if (text.empty()) {
        year = 0;
        return true;
    }
    if (!ParseDecimal(text, v) || v == 0 || v > 9999) return false;
    year = static_cast<int>(v);
    return true;
}

// Empty terms are skipped, so "genre:, ," fails just like "genre:".
bool ParseTerms(std::string_view value, std::vector<std::string>& terms, const FoldTerm& fold) {
    for (const auto item : Split(value, ',')) {
        const auto term = Trim(item);
        if (!term.empty()) terms.push_back(fold(term));
    }
    return !terms.empty();
}

// Parses one rule field into the line (conditions) or the chart (order and size).
bool ParseRule(std::string_view field, ChartLine& line, ChartRule& chart, std::string& why,
               const FoldTerm& fold) {
    const size_t colon = field.find(':');
    const auto kind = field.substr(0, colon);
    const auto value =
        colon == std::string_view::npos ? std::string_view{} : field.substr(colon + 1);
    // Without a colon the value is empty; "all" and "newest" are accepted only in that form, so
    // "all:x" ends in the unknown-rule error.
    if (kind == "all" && colon == std::string_view::npos) {
        line.all = true;
    } else if (kind == "newest" && colon == std::string_view::npos) {
        chart.newest = true;
    } else if (kind == "genre" || kind == "singer" || kind == "title") {
        auto& terms = kind == "genre" ? line.genres : kind == "singer" ? line.singers : line.titles;
        if (!ParseTerms(value, terms, fold))
            return why = "empty list in '" + std::string(field) + "'", false;
    } else if (kind == "years") {
        // "years:1990-" sets yearFrom 1990 and leaves yearTo open at 0; "years:-" is refused
        // because both bounds would be open.
        const size_t dash = value.find('-');
        if (dash == std::string_view::npos || !ParseYear(value.substr(0, dash), line.yearFrom) ||
            !ParseYear(value.substr(dash + 1), line.yearTo) ||
            (line.yearFrom == 0 && line.yearTo == 0)) {
            return why = "years must read FROM-TO, -TO or FROM-", false;
        }
    } else if (kind == "script") {
        line.hasScript = true;
        if (value == "han") {
            line.script = Script::kHan;
        } else if (value == "kana") {
            line.script = Script::kKana;
        } else if (value == "hangul") {
            line.script = Script::kHangul;
        } else if (value == "latin") {
            line.script = Script::kLatin;
        } else {
            return why = "script must be han, kana, hangul or latin", false;
        }
    } else if (kind == "menu") {
        if (Trim(value).empty()) return why = "menu needs a name", false;
    } else if (kind == "limit") {
        uint32_t n;
        if (!ParseDecimal(value, n) || n == 0 || n > 100000) {
            return why = "limit must be a number from 1 to 100000", false;
        }
        chart.limit = n;
    } else {
        return why = "unknown rule '" + std::string(field) + "'", false;
    }
    return true;
}

}  // namespace

bool ParseChartTable(std::string_view text, ChartTable& table, std::string& error,
                     const FoldTerm& fold) {
    ChartTable parsed;
    int number = 0;
    for (auto raw : Split(text, '\n')) {
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the text; a trailing CR from CRLF text is dropped.
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const auto trimmed = Trim(raw);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const auto fields = Split(trimmed, '\t');
        uint32_t id;
        std::string why;
        // Split always yields a first field, so fields[0] exists even on a line without a tab.
        if (!ParseDecimal(Trim(fields[0]), id)) {
            why = "the first field must be a chart id";
        } else {
            // The chart is created on first use, so a second line with the same id adds another
            // ChartLine to it.
            auto& chart = parsed[id];
            ChartLine line;
            bool condition = false;
            int rules = 0;
            for (size_t i = 1; i < fields.size() && why.empty(); ++i) {
                const auto field = Trim(fields[i]);
                if (field.empty()) continue;
                // Menu rules are checked for errors but not counted, so a line holding only a menu
                // name is refused.
                if (field.starts_with("menu:")) {
                    ParseRule(field, line, chart, why, fold);
                    continue;
                }
                ++rules;
                // Fields starting with limit, and newest, shape the chart without choosing songs,
                // so they leave condition unset.
                if (ParseRule(field, line, chart, why, fold) && field.substr(0, 5) != "limit" &&
                    field != "newest") {
                    condition = true;
                }
            }
            if (rules == 0 && why.empty()) why = "a chart line needs at least one rule";
            // "newest" or "limit" alone mean: every song, ordered or capped.
            if (!condition) line.all = true;
            if (why.empty()) chart.lines.push_back(std::move(line));
        }
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Each id named in the text overwrites the caller's chart for that id as a whole; other ids
    // are kept.
    for (auto& [id, chart] : parsed) table[id] = std::move(chart);
    return true;
}

std::string_view BuiltinChartText() {
    return kBuiltin;
}

ChartRule SampleRule(uint32_t size) {
    ChartRule rule;
    rule.lines.emplace_back().all = true;
    rule.limit = size;
    return rule;
}

}  // namespace catalogue
