/*
 * Builds the lookup from three-byte sequences to the songs holding them. Add collects packed
 * (trigram, song) pairs, Seal sorts and deduplicates them into a sorted list of distinct trigrams
 * with offsets into one array of song indexes, and SongsHolding binary-searches that list.
 * SongsHolding answers only from what Seal built.
 */
#include "trigram_index.h"

#include <algorithm>
#include <array>

namespace catalogue {
namespace {

// Orders (trigram << 32 | index) pairs by trigram, keeping index order within each: they are
// made in index order, so three counting passes over the trigram's bytes sort them fully.
void SortByTrigram(std::vector<uint64_t>& holders) {
    // A radix sort over bits 32..55, the trigram's three bytes, lowest byte first; each pass is
    // stable, so the song order from Add survives within equal trigrams.
    std::vector<uint64_t> buffer(holders.size());
    for (int shift = 32; shift < 56; shift += 8) {
        // Counts are shifted by one slot so that after the prefix sum counts[b] is the first
        // position for byte b.
        std::array<size_t, 257> counts{};
        for (const uint64_t h : holders) ++counts[((h >> shift) & 0xFF) + 1];
        for (size_t i = 0; i < 256; ++i) counts[i + 1] += counts[i];
        for (const uint64_t h : holders) buffer[counts[(h >> shift) & 0xFF]++] = h;
        holders.swap(buffer);
    }
}

}  // namespace

uint32_t TrigramIndex::Trigram(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<unsigned char>(p[2]);
}

void TrigramIndex::Add(std::string_view text, uint32_t index) {
    // Text shorter than three bytes adds nothing; a sequence repeated in one text adds the same
    // pair twice, which Seal removes.
    for (size_t i = 0; i + 3 <= text.size(); ++i) {
        holders_.push_back(static_cast<uint64_t>(Trigram(text.data() + i)) << 32 | index);
    }
}

void TrigramIndex::Seal() {
    std::vector<uint64_t> holders = std::move(holders_);
    holders_ = {};
    SortByTrigram(holders);
    // Equal pairs are adjacent after the sort, so unique drops a song noted twice for one trigram.
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    songsOf_.reserve(holders.size());
    for (const uint64_t holder : holders) {
        const auto trigram = static_cast<uint32_t>(holder >> 32);
        if (trigrams_.empty() || trigrams_.back() != trigram) {
            trigrams_.push_back(trigram);
            firsts_.push_back(static_cast<uint32_t>(songsOf_.size()));
        }
        songsOf_.push_back(static_cast<uint32_t>(holder));
    }
    // A closing offset lets firsts_[k + 1] bound the last trigram's songs too.
    firsts_.push_back(static_cast<uint32_t>(songsOf_.size()));
}

std::span<const uint32_t> TrigramIndex::SongsHolding(uint32_t trigram) const {
    const auto at = std::lower_bound(trigrams_.begin(), trigrams_.end(), trigram);
    if (at == trigrams_.end() || *at != trigram) return {};
    const auto k = static_cast<size_t>(at - trigrams_.begin());
    return std::span(songsOf_).subspan(firsts_[k], firsts_[k + 1] - firsts_[k]);
}

}  // namespace catalogue
