// How the tests make the values an HDR desktop holds: sRGB decoded to linear
// light, stored as IEEE binary16 the way a GPU rounds (to nearest, ties to even).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace testing_half {

inline double SrgbToLinear(int value) {
    const double encoded = value / 255.0;
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

inline std::uint16_t FloatToHalf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u)
        return static_cast<std::uint16_t>(sign | 0x7E00u);
    if (magnitude >= 0x477FF000u) // 65520 and up round past the largest half
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (magnitude < 0x38800000u) // under 2^-14: a subnormal half, in units of 2^-24
        return static_cast<std::uint16_t>(
            sign | static_cast<std::uint32_t>(std::nearbyint(std::fabs(value) * 16777216.0f)));
    std::uint32_t half = (magnitude >> 13) - ((127u - 15u) << 10);
    const std::uint32_t rest = magnitude & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;
    return static_cast<std::uint16_t>(sign | half);
}

} // namespace testing_half
