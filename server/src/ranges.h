#pragma once

#include <httplib.h>

#include <cstddef>

namespace catalogue {

constexpr size_t kMaxRanges = 16;

enum class RangeAnswer { Partial, WholeFile, Unsatisfiable };

// Brings the byte ranges asked of a file of `size` bytes within it, in ascending order, with
// overlapping and adjacent ones merged, so the parts never add up to more than the file. More
// than kMaxRanges parts left after merging are answered with the whole file.
RangeAnswer FitRanges(httplib::Ranges& ranges, size_t size);

}  // namespace catalogue
