// Index build time and search latency of the catalogue service over 100,000 generated songs
// (tags only, no files). Run by hand in a Release build without sanitizers:
//   catalogue_search [songs] [queries]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "catalogue.h"
#include "service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Word picks with `% 20`, so both syllable tables must keep exactly 20 entries.
const char* kLatin[] = {"la", "mo",  "ri", "ven", "sol", "ka",  "tor", "mi",  "an",   "del",
                        "or", "wen", "sa", "lu",  "ne",  "bar", "qi",  "yue", "ston", "ella"};
const char* kHan[] = {"星", "光", "月", "河", "风", "雨", "山", "海", "夜", "梦",
                      "春", "花", "城", "路", "心", "云", "雪", "歌", "灯", "晨"};
const char* kGenres[] = {"Rock",       "Pop",       "Folk",     "Dance",  "Electronic",
                         "Soundtrack", "Classical", "J-Pop",    "民谣",   "摇滚",
                         "儿歌",       "相声",      "中国民乐", "轻音乐", ""};

// A word is 1 to 3 syllables. A Latin word has its first byte lowered by 32, which uppercases it
// because every kLatin entry starts with a lowercase ASCII letter: "ven" + "sol" becomes "Vensol".
// Han words are left alone, because their first byte belongs to a multibyte UTF-8 sequence.
std::string Word(std::mt19937& rng, bool han) {
    std::string w;
    const int parts = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < parts; ++i) w += han ? kHan[rng() % 20] : kLatin[rng() % 20];
    if (!han) w[0] = static_cast<char>(w[0] - 32);
    return w;
}

// Latin words are joined with spaces and Han words with nothing, so "Vensol Mi" but "星光月河".
std::string Name(std::mt19937& rng, bool han, int words) {
    std::string n;
    for (int i = 0; i < words; ++i) {
        if (i > 0 && !han) n += ' ';
        n += Word(rng, han);
    }
    return n;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// This thread's processor time: unlike wall time it leaves out waits for a shared processor.
double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sorts the caller's vector in place. Each percentile takes the entry at index q*(n-1), rounded
// down: for n=5000, p99 is index 4949. `ms` must not be empty.
void Report(const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<size_t>(q * (ms.size() - 1))]; };
    std::printf("%-28s n=%zu  p50 %.3f ms  p90 %.3f ms  p99 %.3f ms  max %.3f ms\n", what,
                ms.size(), at(0.5), at(0.9), at(0.99), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t songs = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const size_t queries = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    // The fixed seed makes every run generate the same songs and queries.
    std::mt19937 rng(20240611);

    std::vector<std::string> singers;
    // 8000 singers are shared across all songs, so a singer query matches many records.
    for (int i = 0; i < 8000; ++i) singers.push_back(Name(rng, rng() % 2, 1 + rng() % 2));
    std::vector<catalogue::SongRecord> records(songs);
    for (auto& r : records) {
        const bool han = rng() % 2;
        r.title = Name(rng, han, 1 + static_cast<int>(rng() % 3));
        // One song in 20 gets no singer. One in 10 gets year 0, and the rest get years 1960 to
        // 2024.
        r.singer = rng() % 20 ? singers[rng() % singers.size()] : "";
        r.genre = kGenres[rng() % std::size(kGenres)];
        r.year = rng() % 10 ? 1960 + static_cast<int>(rng() % 65) : 0;
        // The file name is the record's position in the vector, so names are unique.
        r.file = "/music/" + std::to_string(&r - records.data()) + ".mp3";
    }
    // Queries: title and singer fragments, "title - singer", single letters, misses.
    std::vector<std::string> keywords;
    for (size_t i = 0; i < queries; ++i) {
        const auto& r = records[rng() % records.size()];
        switch (i % 6) {
            case 0:
                keywords.push_back(r.title);
                break;
            case 1:
                keywords.push_back(r.singer.empty() ? r.title : r.singer);
                break;
            case 2:
                keywords.push_back(r.title + " - " + (r.singer.empty() ? "Orvanta" : r.singer));
                break;
            case 3:
                keywords.push_back(Word(rng, rng() % 2));
                break;
            case 4:
                keywords.push_back(std::string(1, static_cast<char>('a' + rng() % 26)));
                break;
            default:
                keywords.push_back("nowhere " + std::to_string(i));
                break;
        }
    }

    const auto t0 = Clock::now();
    // The records are moved into the index and not read again. The timing covers only the index
    // build.
    auto index = std::make_shared<const catalogue::Catalogue>(std::move(records));
    const auto built = Clock::now() - t0;
    std::printf("index of %zu songs built in %.1f ms\n", index->size(), Ms(built));

    std::vector<double> search, searchCpu, handle, charts;
    size_t hits = 0;
    for (const auto& k : keywords) {
        const auto s = Clock::now();
        // Wall time and this thread's CPU time bracket the same Search call.
        const double c = CpuMs();
        hits += index->Search(k).size();
        searchCpu.push_back(CpuMs() - c);
        search.push_back(Ms(Clock::now() - s));
    }
    // Copied before Report sorts `search`, so that the per-kind split below still sees the timings
    // in query order.
    const std::vector<double> byQuery = search;
    // The whole request path: raw target, decoding, search, list text, keyword counting.
    catalogue::CatalogueService service(index, "127.0.0.1:8765");
    for (const auto& k : keywords) {
        // The keyword is percent-encoded with uppercase hex, covering bytes up to 0x20 and from
        // 0x7F, which includes UTF-8 Han text. For example, "Vensol - Mi" becomes
        // "Vensol%20-%20Mi".
        std::string target = "/x?op=7&mode=1&count=1&title=";
        for (const unsigned char c : k) {
            static const char* hex = "0123456789ABCDEF";
            if (c <= 0x20 || c >= 0x7F) {
                target += '%';
                target += hex[c >> 4];
                target += hex[c & 15];
            } else {
                target += static_cast<char>(c);
            }
        }
        const auto s = Clock::now();
        const auto reply = service.Handle("GET", target, "127.0.0.1:8765");
        handle.push_back(Ms(Clock::now() - s));
        // Any reply other than 200 ends the run with status 1 before anything is reported.
        if (reply.status != 200) return 1;
    }
    // 21 chart ids over five rounds give 105 timings. An empty chart ends the run with status 1.
    for (int round = 0; round < 5; ++round) {
        for (uint32_t id : {5u, 6u, 7u, 8u, 112u, 103u, 100u, 106u, 102u, 107u, 17u,
                            2u, 1u, 3u, 4u, 113u, 110u, 200u, 205u, 210u, 101u}) {
            const auto s = Clock::now();
            if (index->Chart(id).empty()) return 1;
            charts.push_back(Ms(Clock::now() - s));
        }
    }
    Report("Catalogue::Search", search);
    Report("Catalogue::Search, cpu", searchCpu);
    const char* kinds[] = {"  title",    "  singer",     "  title - singer",
                           "  syllable", "  one letter", "  miss"};
    for (size_t kind = 0; kind < 6; ++kind) {
        std::vector<double> part;
        // Starting at `kind` and stepping by 6 selects exactly the queries of that kind.
        for (size_t i = kind; i < search.size(); i += 6) part.push_back(byQuery[i]);
        Report(kinds[kind], part);
    }
    Report("op=7 request (service)", handle);
    Report("Catalogue::Chart", charts);
    // The mean counts every query, so the misses and single letters pull it in opposite
    // directions.
    std::printf("mean hits per search: %.1f\n", static_cast<double>(hits) / keywords.size());
    return 0;
}
