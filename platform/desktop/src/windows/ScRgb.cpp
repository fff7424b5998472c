/*
 * Converts scRGB half-float pixels to packed 8-bit sRGB: ScRgbPixelToRgb sends red, green and blue
 * through HalfToFloat and then ScRgbToSrgb8, which scales by SDR white before it applies the sRGB
 * curve.
 */
#include "ScRgb.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace desktop {

float HalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        // Zero or subnormal: mantissa * 2^-24 is exact in a float.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 0x1F) // infinity, or NaN with its payload kept
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    // Rebiases the exponent from 15 to 127 and widens the mantissa from 10 to 23 bits: 0x3C00 has
    // exponent 15, which becomes 127, and so reads as 1.0.
    return std::bit_cast<float>(sign | ((exponent + 127 - 15) << 23) | (mantissa << 13));
}

std::uint8_t ScRgbToSrgb8(float scRgb, float sdrWhite) {
    const float linear = scRgb / sdrWhite;
    if (!(linear > 0.0f)) // NaN too
        return 0;
    if (linear >= 1.0f)
        return 255;
    // With sdrWhite 2.5, an scRgb of 1.25 is linear 0.5, encodes to about 0.7354 and rounds to
    // 188.
    const float encoded =
        linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255.0f));
}

std::uint32_t ScRgbPixelToRgb(const std::uint16_t* rgba, float sdrWhite) {
    const std::uint32_t red = ScRgbToSrgb8(HalfToFloat(rgba[0]), sdrWhite);
    const std::uint32_t green = ScRgbToSrgb8(HalfToFloat(rgba[1]), sdrWhite);
    const std::uint32_t blue = ScRgbToSrgb8(HalfToFloat(rgba[2]), sdrWhite);
    return red << 16 | green << 8 | blue;
}

} // namespace desktop
