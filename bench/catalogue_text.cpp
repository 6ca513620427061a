// SplitText and TextBetween over a 1 MiB catalogue response, in bytes per second.

#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/text.h"

namespace {

constexpr size_t kResponseBytes = 1 << 20;

// A list response of about 1 MiB: entries of title, singer and a third field between markers.
std::string ListResponse() {
    std::string out = "<html><body>";
    for (int k = 0; out.size() < kResponseBytes; ++k) {
        out += "<name>Song title " + std::to_string(k) + "$$Singer " + std::to_string(k % 97) +
               "$$" + std::to_string(k * 7) + "</name>\r\n";
    }
    out.resize(kResponseBytes);
    return out;
}

// A song-location answer whose markers come only at the very end, after 1 MiB of markup that
// holds many near misses (the same first byte, "<", and the same first letters).
std::string LateMarkerResponse() {
    std::string out;
    while (out.size() < kResponseBytes) out += "<name>x</name><End><ENC>\n";
    out.resize(kResponseBytes);
    out += "<ENCODE>http://media.test/7/Qx9k.wma</ENCODE>";
    return out;
}

void BM_SplitTextAtName(benchmark::State& state) {
    const std::string text = ListResponse();
    for (auto _ : state) benchmark::DoNotOptimize(SplitText(text, "<name>"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitTextAtName)->Unit(benchmark::kMicrosecond);

void BM_SplitTextAtFieldMarks(benchmark::State& state) {
    const std::string text = ListResponse();
    for (auto _ : state) benchmark::DoNotOptimize(SplitText(text, "$$"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitTextAtFieldMarks)->Unit(benchmark::kMicrosecond);

void BM_TextBetweenLateMarker(benchmark::State& state) {
    const std::string text = LateMarkerResponse();
    for (auto _ : state) benchmark::DoNotOptimize(TextBetween(text, "<encode>", "</encode>"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBetweenLateMarker)->Unit(benchmark::kMicrosecond);

// A marker that never comes: the whole text is searched.
void BM_TextBetweenMissingMarker(benchmark::State& state) {
    const std::string text = ListResponse();
    for (auto _ : state) benchmark::DoNotOptimize(TextBetween(text, "<lrcid>", "</lrcid>"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBetweenMissingMarker)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
