// The random source of the noise view: a small, fast generator (SplitMix64) and an
// unbiased draw from 0..99. It is its own type so a test can replay a frame from
// the seed it was drawn with.
#pragma once

#include <cstdint>

class NoiseRandom {
  public:
    explicit NoiseRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next64() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in 0..99: the high half of a 64 x 7-bit product, with the few low
    // halves that would favour some results rejected (Lemire's method). Each draw
    // depends on the last only through the generator's counter, so consecutive
    // draws overlap in the processor.
    std::uint32_t Below100() {
        constexpr std::uint64_t Range = 100;
        constexpr std::uint64_t Threshold = (0 - Range) % Range; // 2^64 mod 100
        Wide product = static_cast<Wide>(Next64()) * Range;
        while (static_cast<std::uint64_t>(product) < Threshold)
            product = static_cast<Wide>(Next64()) * Range;
        return static_cast<std::uint32_t>(product >> 64);
    }

  private:
    __extension__ typedef unsigned __int128 Wide; // GCC and Clang, also for MinGW
    std::uint64_t state_;
};

// A fresh seed from the high-resolution clock; a counter mixed in keeps two seeds
// taken within one clock step apart.
std::uint64_t ClockSeed();
