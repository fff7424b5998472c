#include "NoisePixels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Columns whose pixels in a row are one byte of bits, a run of eight pixels.
constexpr int Group = 8;
static_assert(FrameWidth >= 2 * Group);

// The eight pixels of each byte, white where its bit is set, bit 0 first. A
// table rather than widening the bits in registers: SSE2 has no cheap way to
// spread a byte over eight pixels, and a load is cheaper than the shuffles.
struct Runs {
    alignas(32) std::uint32_t pixels[256][Group];
};
constexpr Runs MakeRuns() {
    Runs runs{};
    for (int mask = 0; mask < 256; ++mask)
        for (int bit = 0; bit < Group; ++bit)
            runs.pixels[mask][bit] = (mask >> bit & 1) != 0 ? NoiseWhite : 0;
    return runs;
}
constexpr Runs RunPixels = MakeRuns();

// Row y's byte of the columns x..x + 7 into masks[y]: bit i set where pixel
// (x + i, y) is white.
#if defined(__SSE2__)
void GroupMasks(const std::uint8_t* draws, int x, std::uint8_t* masks) {
    constexpr int Rows = 16;
    static_assert(FrameHeight >= Rows);
    // Draws are below 100, so a signed compare will do.
    const __m128i lastWhite = _mm_set1_epi8(static_cast<char>(NoiseWhiteBelow - 1));
    for (int top = 0; top < FrameHeight; top += Rows) {
        // The last sixteen rows are moved back to end at the frame's edge, and
        // some rows are worked out twice, to the same byte.
        const int y = std::min(top, FrameHeight - Rows);
        __m128i mask = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int i = 0; i < Group; ++i) {
            const auto* column = draws + static_cast<std::ptrdiff_t>(x + i) * FrameHeight + y;
            const __m128i black =
                _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column)), lastWhite);
            mask = _mm_or_si128(mask, _mm_andnot_si128(black, _mm_set1_epi8(static_cast<char>(1 << i))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(masks + y), mask);
    }
}
#else
void GroupMasks(const std::uint8_t* draws, int x, std::uint8_t* masks) {
    for (int y = 0; y < FrameHeight; ++y) {
        unsigned mask = 0;
        for (int i = 0; i < Group; ++i)
            mask |= static_cast<unsigned>(draws[(x + i) * FrameHeight + y] < NoiseWhiteBelow) << i;
        masks[y] = static_cast<std::uint8_t>(mask);
    }
}
#endif

} // namespace

// Sixteen columns at a time, so that a row's step writes 64 bytes, a cache line
// where the row is aligned so. The last sixteen columns are moved back to end
// at the frame's edge, so some pixels are set twice, to the same colour.
void SetNoisePixels(const std::uint8_t* draws, std::uint32_t* rows, std::size_t stride) {
    constexpr int Wide = 2 * Group;
    for (int left = 0; left < FrameWidth; left += Wide) {
        const int x = std::min(left, FrameWidth - Wide);
        std::uint8_t first[FrameHeight];
        std::uint8_t second[FrameHeight];
        GroupMasks(draws, x, first);
        GroupMasks(draws, x + Group, second);
        std::uint32_t* out = rows + x;
        for (int y = 0; y < FrameHeight; ++y, out += stride) {
            std::copy_n(RunPixels.pixels[first[y]], Group, out);
            std::copy_n(RunPixels.pixels[second[y]], Group, out + Group);
        }
    }
}
