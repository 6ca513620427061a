#pragma once

#include <chrono>
#include <random>

// A pseudo-random source seeded from the clock; tests seed it themselves.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void SeedFromClock() = 0;
    // A whole number drawn uniformly from lo to hi, both included.
    virtual int Draw(int lo, int hi) = 0;
};

class ClockSeededRandom : public RandomSource {
  public:
    void SeedFromClock() override {
        engine_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    }
    int Draw(int lo, int hi) override {
        return std::uniform_int_distribution<int>(lo, hi)(engine_);
    }

  protected:
    std::mt19937 engine_;
};
