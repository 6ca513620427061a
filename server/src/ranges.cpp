/*
 * Turns a request's byte ranges into an answer that can be streamed piece by piece. FitRanges
 * clamps, sorts and merges the ranges. AnswerRanges picks the status and headers and lays the body
 * out as framing text and file spans, summing their lengths. WriteAnswer is then called with
 * growing offsets and writes at most one piece's worth of bytes each time.
 */
#include "ranges.h"

#include <algorithm>
#include <random>

namespace catalogue {

// Clamps each range to the file, drops those that start past its end, then merges. For a 1000-byte
// file, "-200" becomes 800-999 and "900-" (last -1) becomes 900-999; sorted and merged they give
// the one range 800-999. Adjacent ranges merge too: 0-99 and 100-199 become 0-199.
RangeAnswer FitRanges(httplib::Ranges& ranges, size_t size) {
    const auto end = static_cast<ssize_t>(size);
    httplib::Ranges fitted;
    for (auto [first, last] : ranges) {
        if (first < 0) {  // "-N": the last N bytes
            // A suffix of zero bytes, or any suffix of an empty file, selects nothing.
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
    // The count is taken after merging, so many small touching ranges still count as one.
    if (merged.size() > kMaxRanges) {
        ranges.clear();
        return RangeAnswer::WholeFile;
    }
    ranges = std::move(merged);
    return RangeAnswer::Partial;
}

namespace {

std::string ByteRange(size_t first, size_t last, size_t size) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(size);
}

// Random, so that no file can hold it by design.
std::string Boundary() {
    static const char* letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string boundary = "tamboro-part-";
    for (int i = 0; i < 24; ++i) boundary.push_back(letters[random() % 62]);
    return boundary;
}

}  // namespace

FileAnswer AnswerRanges(httplib::Ranges ranges, size_t size, const std::string& contentType) {
    FileAnswer answer;
    answer.contentType = contentType;
    // With no ranges the answer is a plain 200, with the whole file as its single span.
    const RangeAnswer fitted = ranges.empty() ? RangeAnswer::WholeFile : FitRanges(ranges, size);
    if (fitted == RangeAnswer::Unsatisfiable) {
        answer.status = 416;
        answer.contentType = "text/plain; charset=utf-8";
        answer.contentRange = "bytes */" + std::to_string(size);
        return answer;
    }
    if (fitted == RangeAnswer::WholeFile) {
        answer.pieces.push_back({{}, 0, size});
    } else if (ranges.size() == 1) {
        const auto [first, last] = ranges.front();
        answer.status = 206;
        answer.contentRange = ByteRange(first, last, size);
        answer.pieces.push_back(
            {{}, static_cast<size_t>(first), static_cast<size_t>(last - first + 1)});
    } else {
        answer.status = 206;
        const std::string boundary = Boundary();
        answer.contentType = "multipart/byteranges; boundary=" + boundary;
        for (const auto& [first, last] : ranges) {
            // The first delimiter needs no leading CRLF. Each later one is preceded by the CRLF
            // that ends the previous part's bytes.
            const std::string head = (answer.pieces.empty() ? "--" : "\r\n--") + boundary +
                                     "\r\nContent-Type: " + contentType +
                                     "\r\nContent-Range: " + ByteRange(first, last, size) +
                                     "\r\n\r\n";
            answer.pieces.push_back({head, 0, head.size()});
            answer.pieces.push_back(
                {{}, static_cast<size_t>(first), static_cast<size_t>(last - first + 1)});
        }
        const std::string tail = "\r\n--" + boundary + "--\r\n";
        answer.pieces.push_back({tail, 0, tail.size()});
    }
    // The sum covers framing text and file spans alike, so it is the length of the whole body.
    for (const auto& piece : answer.pieces) answer.length += piece.length;
    return answer;
}

bool WriteAnswer(const FileAnswer& answer, std::istream& file, size_t offset, size_t length,
                 httplib::DataSink& sink) {
    size_t start = 0;
    for (const auto& piece : answer.pieces) {
        // Finds the piece holding offset by running totals: with pieces of 60 and 100 bytes,
        // offset 70 lands 10 bytes into the second.
        if (offset >= start + piece.length) {
            start += piece.length;
            continue;
        }
        const size_t within = offset - start;
        const size_t wanted = std::min(length, piece.length - within);
        if (!piece.text.empty()) return sink.write(piece.text.data() + within, wanted);
        // Each call reads at most 64 KiB, so the caller keeps calling with advanced offsets until
        // the whole length is written.
        char buffer[64 * 1024];
        file.clear();
        file.seekg(static_cast<std::streamoff>(piece.offset + within));
        file.read(buffer, static_cast<std::streamsize>(std::min(wanted, sizeof buffer)));
        const auto got = file.gcount();
        // A file that shrank after indexing ends the answer early.
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
    }
    return false;
}

}  // namespace catalogue
