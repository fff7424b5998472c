// The random source of the noise view: a small, fast generator (SplitMix64) and
// unbiased draws from 0..99. It is its own type so a test can replay a frame from
// the seed it was drawn with.
//
// The draws are made in bulk, since one frame takes 24,700 of them. Each 64-bit
// output of the generator is two 32-bit words, low half first. A word u becomes v,
// uniform in 0..10^8-1, by Lemire's method: v is the high half of u * 10^8, and the
// words whose low half is below 2^32 mod 10^8 (2.2 % of them) are skipped, which
// leaves every v exactly as likely as any other. The four base-100 digits of v,
// most significant first, are then four independent uniform draws.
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
    explicit NoiseRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next64() { return Mix(state_); }

    // One draw, uniform in 0..99.
    std::uint32_t Below100() {
        if (next_ == count_)
            Refill();
        return digits_[next_++];
    }

    // The next count draws, the same ones that count calls of Below100() would give.
    void Below100(std::uint8_t* out, std::size_t count) {
        std::size_t n = std::min(count, count_ - next_);
        std::memcpy(out, digits_ + next_, n);
        next_ += n;
        out += n;
        count -= n;
        if (count >= GroupSize) {
            // Straight into out, with the state in a local: stores of digits may
            // alias any member, which would put the state through memory each step.
            std::uint64_t state = state_;
            do {
                n = Group(state, out);
                out += n;
                count -= n;
            } while (count >= GroupSize);
            state_ = state;
        }
        while (count > 0) {
            Refill();
            n = std::min(count, count_);
            std::memcpy(out, digits_, n);
            next_ = n;
            out += n;
            count -= n;
        }
    }

    static constexpr std::uint32_t WordRange = 100'000'000; // 100^4
    // Low halves of u * WordRange below this are skipped: 2^32 mod WordRange.
    static constexpr std::uint32_t WordThreshold = static_cast<std::uint32_t>((1ull << 32) % WordRange);

    // The digits of one word: writes four draws to out and returns 4, or returns 0
    // for a word that is skipped.
    static std::size_t WordDigits(std::uint32_t word, std::uint8_t* out) {
        const std::uint64_t product = static_cast<std::uint64_t>(word) * WordRange;
        if (static_cast<std::uint32_t>(product) < WordThreshold)
            return 0;
        const auto v = static_cast<std::uint32_t>(product >> 32);
        const std::uint32_t high = v / 10000;
        const std::uint32_t low = v % 10000;
        out[0] = static_cast<std::uint8_t>(high / 100);
        out[1] = static_cast<std::uint8_t>(high % 100);
        out[2] = static_cast<std::uint8_t>(low / 100);
        out[3] = static_cast<std::uint8_t>(low % 100);
        return 4;
    }

  private:
    // The draws of four generator outputs: eight words, 32 draws unless some are skipped.
    static constexpr std::size_t GroupSize = 32;

    static std::uint64_t Mix(std::uint64_t& state) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    void Refill() {
        std::uint64_t state = state_;
        std::size_t count = 0;
        while (count == 0)
            count = Group(state, digits_);
        state_ = state;
        next_ = 0;
        count_ = count;
    }

    // Writes the draws of the next group to out (room for GroupSize) and returns
    // how many. Always inlined: called, it would keep the state in memory.
    [[gnu::always_inline]] static std::size_t Group(std::uint64_t& state, std::uint8_t* out) {
        const std::uint64_t outputs[4] = {Mix(state), Mix(state), Mix(state), Mix(state)};
#if defined(__SSE2__)
        // Four words to a register, in 32-bit lanes.
        __m128i skipped;
        const __m128i first = WordsDigits(outputs[0], outputs[1], skipped);
        __m128i secondSkipped;
        const __m128i second = WordsDigits(outputs[2], outputs[3], secondSkipped);
        const int skippedMask = _mm_movemask_ps(_mm_castsi128_ps(skipped)) |
                                (_mm_movemask_ps(_mm_castsi128_ps(secondSkipped)) << 4);
        if (skippedMask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
            return GroupSize;
        }
        // One group in six has a skipped word: the digits of the others move up.
        // Each word's four are copied whether kept or not; a skipped word's are
        // overwritten by the next one's, or left past the end.
        alignas(16) std::uint8_t digits[GroupSize];
        _mm_store_si128(reinterpret_cast<__m128i*>(digits), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(digits + 16), second);
        std::size_t n = 0;
        for (std::size_t word = 0; word < 8; ++word) {
            std::memcpy(out + n, digits + 4 * word, 4);
            n += 4 * static_cast<std::size_t>(((skippedMask >> word) & 1) ^ 1);
        }
        return n;
#else
        std::size_t n = 0;
        for (const std::uint64_t output : outputs) {
            n += WordDigits(static_cast<std::uint32_t>(output), out + n);
            n += WordDigits(static_cast<std::uint32_t>(output >> 32), out + n);
        }
        return n;
#endif
    }

#if defined(__SSE2__)
    // The digits of the four words of first and second (low half first), as 16
    // bytes in the order WordDigits gives them; lanes of skipped are all ones for
    // the words that are skipped.
    //
    // The high half of u * 10^8 is v; with f the low half of u * 10^4, v's high four
    // decimal digits are the high half of u * 10^4 and its low four the high half of
    // f * 10^4, whose low half is that of u * 10^8, the one the skip test needs.
    // SSE2 multiplies the even 32-bit lanes only, into 64-bit products, so the even
    // and odd words go separately, and the low halves of the first products are
    // already where the second multiply takes them.
    static __m128i WordsDigits(std::uint64_t firstOutput, std::uint64_t secondOutput, __m128i& skipped) {
        const __m128i tenThousand = _mm_set1_epi32(10000);
        const __m128i words =
            _mm_set_epi64x(static_cast<long long>(secondOutput), static_cast<long long>(firstOutput));
        const __m128i evenFirst = _mm_mul_epu32(words, tenThousand);
        const __m128i oddFirst = _mm_mul_epu32(_mm_srli_epi64(words, 32), tenThousand);
        const __m128i evenSecond = _mm_mul_epu32(evenFirst, tenThousand);
        const __m128i oddSecond = _mm_mul_epu32(oddFirst, tenThousand);

        // The low halves of the second products, in the order 0 2 1 3. Unsigned
        // below the threshold, through the signed compare SSE2 has.
        const __m128i lows = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castsi128_ps(evenSecond), _mm_castsi128_ps(oddSecond), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        skipped =
            _mm_shuffle_epi32(_mm_cmplt_epi32(_mm_xor_si128(lows, bias),
                                              _mm_set1_epi32(static_cast<int>(WordThreshold ^ 0x80000000u))),
                              _MM_SHUFFLE(3, 1, 2, 0));

        // Each word's high and low four digits (each below 10^4) as the two 16-bit
        // halves of its lane: the high halves of the products, moved into place.
        const int top16 = static_cast<int>(0xFFFF0000u);
        const __m128i lowHalf = _mm_set_epi32(0, top16, 0, top16);
        const __m128i highHalf = _mm_set_epi32(top16, 0, top16, 0);
        const __m128i even = _mm_or_si128(_mm_srli_epi64(evenFirst, 32),
                                          _mm_and_si128(_mm_srli_epi64(evenSecond, 16), lowHalf));
        const __m128i odd = _mm_or_si128(_mm_and_si128(oddFirst, _mm_set_epi32(-1, 0, -1, 0)),
                                         _mm_and_si128(_mm_slli_epi64(oddSecond, 16), highHalf));
        const __m128i quarters = _mm_or_si128(even, odd);

        // w / 100 is (w * 5243) >> 19 for w < 43,699. The compiler would make the
        // multiply by a known 100 five shifts and adds; hidden, it stays one.
        __m128i hundred = _mm_set1_epi16(100);
        asm("" : "+x"(hundred));
        const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quarters, _mm_set1_epi16(5243)), 3);
        const __m128i units = _mm_sub_epi16(quarters, _mm_mullo_epi16(hundreds, hundred));
        return _mm_or_si128(hundreds, _mm_slli_epi16(units, 8));
    }
#endif

    std::uint64_t state_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::uint8_t digits_[GroupSize];
};

// A fresh seed from the high-resolution clock; a counter mixed in keeps two seeds
// taken within one clock step apart.
std::uint64_t ClockSeed();
