// The noise view's pixels from its draws. The draws come in the order the
// pixels take them, down each column in turn, but the frame's memory is rows:
// set in the draws' order, each pixel is a store of its own to a row of its
// own. Here the draws of a few columns become bits of each row, and a row's
// pixels of those columns are written as one run.
#pragma once

#include "core/MagnifierGeometry.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t NoiseWhite = 0x00FFFFFFu;
inline constexpr std::uint8_t NoiseWhiteBelow = 51; // draws below it are white

// Sets every pixel of a FrameWidth x FrameHeight frame: rows is its top-down
// rows of stride pixels (0x00RRGGBB), and pixel (x, y) is white when
// draws[x * FrameHeight + y] is below NoiseWhiteBelow, else black.
void SetNoisePixels(const std::uint8_t* draws, std::uint32_t* rows, std::size_t stride);
