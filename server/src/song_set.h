#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace catalogue {

// Songs of an index chosen by their index, one bit each: an eighth of a byte a song, so that a
// filter's finding at a million songs is kept and looked at cheaply.
class SongSet {
  public:
    explicit SongSet(size_t songs) : size_(songs), words_((songs + 63) / 64) {}

    // Every song of an index of `songs`.
    static SongSet All(size_t songs) {
        SongSet set(songs);
        for (size_t w = 0; w < set.words_.size(); ++w)
            set.words_[w] = songs - w * 64 >= 64 ? ~uint64_t{0} : (uint64_t{1} << (songs % 64)) - 1;
        set.count_ = songs;
        return set;
    }

    // Each song is added once.
    void Add(uint32_t index) {
        words_[index >> 6] |= uint64_t{1} << (index & 63);
        ++count_;
    }
    bool Has(uint32_t index) const { return (words_[index >> 6] >> (index & 63)) & 1; }
    size_t count() const { return count_; }
    bool all() const { return count_ == size_; }

    // Calls visit(index) for every song of the set, in index order.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (size_t w = 0; w < words_.size(); ++w) {
            for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<uint32_t>(w * 64 + std::countr_zero(bits)));
        }
    }

    // Calls visit(index) for every song of the index the set leaves out, in index order.
    template <class Visit>
    void ForEachMissing(Visit&& visit) const {
        for (size_t w = 0; w < words_.size(); ++w) {
            uint64_t bits = ~words_[w];
            if (w + 1 == words_.size() && size_ % 64 != 0)
                bits &= (uint64_t{1} << (size_ % 64)) - 1;
            for (; bits != 0; bits &= bits - 1)
                visit(static_cast<uint32_t>(w * 64 + std::countr_zero(bits)));
        }
    }

  private:
    size_t size_;
    std::vector<uint64_t> words_;
    size_t count_ = 0;
};

}  // namespace catalogue
