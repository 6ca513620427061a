#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "catalogue/catalogue_source.h"

// The songs heard in this run, the latest last, for the previous song; the oldest go beyond
// kDepth.
class PlayHistory {
  public:
    static constexpr size_t kDepth = 200;

    void Push(SongRef song) {
        songs_.push_back(std::move(song));
        if (songs_.size() > kDepth) songs_.pop_front();
    }
    std::optional<SongRef> Pop() {
        if (songs_.empty()) return std::nullopt;
        SongRef song = std::move(songs_.back());
        songs_.pop_back();
        return song;
    }
    size_t size() const { return songs_.size(); }

  private:
    std::deque<SongRef> songs_;
};
