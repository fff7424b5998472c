// What an HDR desktop's pixels look like to the user for SDR content. An HDR
// desktop is composed in scRGB: linear light in half floats, Rec.709
// primaries, 1.0 meaning 80 nits, with SDR white wherever the user's "SDR
// content brightness" puts it. Dividing by that white level gives back the
// linear value that SDR content had before composition, and the sRGB curve then
// gives the 8-bit value a GDI read of an SDR desktop would have shown.
//
// Plain arithmetic with no system headers, so that it can be tested anywhere.
#pragma once

#include <cstdint>

namespace desktop {

// An IEEE 754 binary16 value (DXGI_FORMAT_R16_FLOAT's bits) as a float;
// subnormals, infinities and NaN included.
float HalfToFloat(std::uint16_t half);

// One scRGB channel as 8-bit sRGB, sdrWhite being SDR white as a multiple of
// 80 nits (> 0). Light beyond SDR white and negative values (colours outside
// sRGB's gamut) clip to 255 and 0; NaN reads as 0.
std::uint8_t ScRgbToSrgb8(float scRgb, float sdrWhite);

// One R16G16B16A16_FLOAT pixel (red first; alpha ignored) as 0x00RRGGBB.
std::uint32_t ScRgbPixelToRgb(const std::uint16_t* rgba, float sdrWhite);

} // namespace desktop
