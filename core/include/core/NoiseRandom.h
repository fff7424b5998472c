// The random source of the noise view: eight small, fast generators run side by
// side, and unbiased draws from 0..99. It is its own type so a test can replay a
// frame from the seed it was drawn with.
//
// The draws are made in bulk, since one frame takes 24,700 of them, and each
// costs a fraction of a nanosecond:
// - The generator is eight xorshift128+ generators (shifts 23, 18, 5) in step,
//   seeded from the one 64-bit seed through SplitMix64. A step of all eight is a
//   block of 32 16-bit words: generator 0's output first, each output low quarter
//   first. Two generators fit an SSE2 register, and the eight make independent
//   chains that the processor runs in parallel.
// - A word u becomes a draw by Lemire's method: the draw is the high half of
//   u * 100, and the words whose low half is below 2^16 mod 100 (36 of 65,536)
//   are skipped, which leaves every draw exactly as likely as any other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class NoiseRandom {
  public:
    static constexpr std::size_t Generators = 8;
    static constexpr std::size_t BlockWords = 4 * Generators;

    explicit NoiseRandom(std::uint64_t seed) {
        for (std::size_t g = 0; g < Generators; ++g) {
            first_[g] = SplitMix(seed);
            // An all-zero state would give zeros for ever.
            second_[g] = SplitMix(seed) | (first_[g] == 0);
        }
    }

    // One draw, uniform in 0..99.
    std::uint32_t Below100() {
        if (next_ == count_)
            Refill();
        return draws_[next_++];
    }

    // The next count draws, the same ones that count calls of Below100() would give.
    void Below100(std::uint8_t* out, std::size_t count) {
        std::size_t n = std::min(count, count_ - next_);
        std::memcpy(out, draws_ + next_, n);
        next_ += n;
        out += n;
        count -= n;
        if (count >= BlockWords) {
            // Straight into out, with the state in locals: stores of draws may
            // alias any member, which would put the state through memory each step.
            State state = Load();
            do {
                n = Block(state, out);
                out += n;
                count -= n;
            } while (count >= BlockWords);
            Store(state);
        }
        while (count > 0) {
            Refill();
            n = std::min(count, count_);
            std::memcpy(out, draws_, n);
            next_ = n;
            out += n;
            count -= n;
        }
    }

    // The generator's next block of words, one generator at a time: what the
    // draws are made from, whichever way they are made.
    void NextWords(std::uint16_t (&words)[BlockWords]) {
        for (std::size_t g = 0; g < Generators; ++g) {
            std::uint64_t x = first_[g];
            const std::uint64_t y = second_[g];
            first_[g] = y;
            x ^= x << 23;
            second_[g] = x ^ y ^ (x >> 18) ^ (y >> 5);
            const std::uint64_t output = second_[g] + y;
            for (std::size_t quarter = 0; quarter < 4; ++quarter)
                words[4 * g + quarter] = static_cast<std::uint16_t>(output >> (16 * quarter));
        }
    }

    // Low halves of word * 100 below this are skipped: 2^16 mod 100.
    static constexpr std::uint32_t WordThreshold = (1u << 16) % 100;

    // The draw of one word: writes it to out and returns 1, or returns 0 for a
    // word that is skipped.
    static std::size_t WordDraw(std::uint16_t word, std::uint8_t* out) {
        const std::uint32_t product = static_cast<std::uint32_t>(word) * 100;
        if ((product & 0xFFFF) < WordThreshold)
            return 0;
        *out = static_cast<std::uint8_t>(product >> 16);
        return 1;
    }

  private:
    static std::uint64_t SplitMix(std::uint64_t& state) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

#if defined(__SSE2__)
    // Generators 2i and 2i + 1 in register i.
    struct State {
        __m128i first[Generators / 2];
        __m128i second[Generators / 2];
    };

    State Load() const {
        State state;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < Generators / 2; ++i) {
            state.first[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first_ + 2 * i));
            state.second[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second_ + 2 * i));
        }
        return state;
    }

    void Store(const State& state) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < Generators / 2; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first_ + 2 * i), state.first[i]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second_ + 2 * i), state.second[i]);
        }
    }

    // Writes the draws of the next block to out (room for BlockWords) and returns
    // how many. Always inlined: called, it would keep the state in memory.
    [[gnu::always_inline]] static std::size_t Block(State& state, std::uint8_t* out) {
        // Hidden from the compiler, which would make the multiply by a known 100
        // five shifts and adds; it stays one instruction.
        __m128i hundred = _mm_set1_epi16(100);
        asm("" : "+x"(hundred));
        const __m128i threshold = _mm_set1_epi16(static_cast<short>(WordThreshold));
        __m128i draws[Generators / 2];
        __m128i skipped = _mm_setzero_si128();
        __m128i shortfall[Generators / 2];
        // Unrolled, so that the state stays in registers.
#pragma GCC unroll 4
        for (std::size_t i = 0; i < Generators / 2; ++i) {
            __m128i x = state.first[i];
            const __m128i y = state.second[i];
            state.first[i] = y;
            x = _mm_xor_si128(x, _mm_slli_epi64(x, 23));
            state.second[i] = _mm_xor_si128(_mm_xor_si128(x, y),
                                            _mm_xor_si128(_mm_srli_epi64(x, 18), _mm_srli_epi64(y, 5)));
            const __m128i words = _mm_add_epi64(state.second[i], y);
            draws[i] = _mm_mulhi_epu16(words, hundred);
            // Non-zero in the lanes of skipped words: the threshold less the low
            // half, saturated at zero, the unsigned compare SSE2 lacks.
            shortfall[i] = _mm_subs_epu16(threshold, _mm_mullo_epi16(words, hundred));
            skipped = _mm_or_si128(skipped, shortfall[i]);
        }
        const __m128i first = _mm_packus_epi16(draws[0], draws[1]);
        const __m128i second = _mm_packus_epi16(draws[2], draws[3]);
        const __m128i zero = _mm_setzero_si128();
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(skipped, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
            return BlockWords;
        }
        // One block in 57 has a skipped word: the draws after it move up. Each
        // draw is copied whether kept or not; a skipped one is overwritten by the
        // next, or left past the end.
        const auto kept = [&](std::size_t i) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_packs_epi16(_mm_cmpeq_epi16(shortfall[i], zero), _mm_cmpeq_epi16(shortfall[i + 1], zero))));
        };
        const std::uint32_t keptMask = kept(0) | kept(2) << 16;
        alignas(16) std::uint8_t all[BlockWords];
        _mm_store_si128(reinterpret_cast<__m128i*>(all), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(all + 16), second);
        std::size_t n = 0;
        for (std::size_t word = 0; word < BlockWords; ++word) {
            out[n] = all[word];
            n += (keptMask >> word) & 1;
        }
        return n;
    }
#else
    struct State {
        NoiseRandom* random;
    };
    State Load() { return {this}; }
    void Store(const State&) {}
    static std::size_t Block(State& state, std::uint8_t* out) {
        std::uint16_t words[BlockWords];
        state.random->NextWords(words);
        std::size_t n = 0;
        for (const std::uint16_t word : words)
            n += WordDraw(word, out + n);
        return n;
    }
#endif

    void Refill() {
        State state = Load();
        std::size_t count = 0;
        while (count == 0)
            count = Block(state, draws_);
        Store(state);
        next_ = 0;
        count_ = count;
    }

    std::uint64_t first_[Generators];
    std::uint64_t second_[Generators];
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::uint8_t draws_[BlockWords];
};

// A fresh seed from the high-resolution clock; a counter mixed in keeps two seeds
// taken within one clock step apart.
std::uint64_t ClockSeed();
