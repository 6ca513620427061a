#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace catalogue {

// Every three-byte sequence of the songs' folded texts, sorted, with the songs holding each: a
// search only looks at the songs of its rarest sequence.
class TrigramIndex {
  public:
    // The three bytes at p as one number.
    static uint32_t Trigram(const char* p);

    // Room for this many sequences before Seal.
    void Reserve(size_t count) { holders_.reserve(count); }
    // Notes every three-byte sequence of `text` as held by song `index`. Songs are added in
    // index order.
    void Add(std::string_view text, uint32_t index);
    // Sorts what was added; the index answers only after this.
    void Seal();

    // The songs holding a three-byte sequence, in index order; empty when none does.
    std::span<const uint32_t> SongsHolding(uint32_t trigram) const;

  private:
    std::vector<uint64_t> holders_;  // trigram << 32 | song index, until Seal
    // The songs holding trigrams_[k] are songsOf_[firsts_[k]] up to songsOf_[firsts_[k + 1]].
    std::vector<uint32_t> trigrams_;
    std::vector<uint32_t> firsts_;
    std::vector<uint32_t> songsOf_;
};

}  // namespace catalogue
