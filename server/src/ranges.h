#pragma once

#include <httplib.h>

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace catalogue {

constexpr size_t kMaxRanges = 16;

enum class RangeAnswer { Partial, WholeFile, Unsatisfiable };

// Brings the byte ranges asked of a file of `size` bytes within it, in ascending order, with
// overlapping and adjacent ones merged, so the parts never add up to more than the file. More
// than kMaxRanges parts left after merging are answered with the whole file.
RangeAnswer FitRanges(httplib::Ranges& ranges, size_t size);

// The answer for a file of `size` bytes to the byte ranges of a well-formed Range header (none:
// the whole file): its status, Content-Type and Content-Range, and its body as pieces, each
// either text of a multipart answer's framing or a span of the file.
struct FileAnswer {
    struct Piece {
        std::string text;
        size_t offset = 0;  // of a span of the file, when the piece has no text
        size_t length = 0;
    };
    int status = 200;
    std::string contentType;
    std::string contentRange;
    std::vector<Piece> pieces;
    size_t length = 0;
};
FileAnswer AnswerRanges(httplib::Ranges ranges, size_t size, const std::string& contentType);

// Writes the answer's bytes from `offset`, at most `length` of them and no further than the end
// of the piece holding `offset`; false when the file can no longer be read or the client gone.
bool WriteAnswer(const FileAnswer& answer, std::istream& file, size_t offset, size_t length,
                 httplib::DataSink& sink);

}  // namespace catalogue
