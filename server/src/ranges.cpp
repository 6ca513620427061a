#include "ranges.h"

#include <algorithm>

namespace catalogue {

RangeAnswer FitRanges(httplib::Ranges& ranges, size_t size) {
    const auto end = static_cast<ssize_t>(size);
    httplib::Ranges fitted;
    for (auto [first, last] : ranges) {
        if (first < 0) {  // "-N": the last N bytes
            if (last <= 0 || end == 0) continue;
            fitted.emplace_back(end - std::min(last, end), end - 1);
            continue;
        }
        if (first >= end) continue;
        if (last < 0 || last >= end) last = end - 1;
        if (last >= first) fitted.emplace_back(first, last);
    }
    if (fitted.empty()) {
        ranges.clear();
        return RangeAnswer::Unsatisfiable;
    }
    std::sort(fitted.begin(), fitted.end());
    httplib::Ranges merged{fitted.front()};
    for (const auto& [first, last] : fitted) {
        if (first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, last);
        } else {
            merged.emplace_back(first, last);
        }
    }
    if (merged.size() > kMaxRanges) {
        ranges.clear();
        return RangeAnswer::WholeFile;
    }
    ranges = std::move(merged);
    return RangeAnswer::Partial;
}

}  // namespace catalogue
