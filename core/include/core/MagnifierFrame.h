// The magnifier's picture for one tick: either the 10x enlargement of the pixels
// around the pointer with the centre pixel ringed, or noise with a caption while
// the pointer is over the magnifier itself.
#pragma once

#include "core/MagnifierGeometry.h"
#include "core/Point.h"

#include "graphics/Graphics.h"

#include <cstdint>
#include <string_view>

inline constexpr std::string_view NoiseCaption = "  No signal!  ";
inline constexpr int NoiseCaptionX = 40;
inline constexpr int NoiseCaptionY = 100;

// A 190 x 130 bitmap with the frame's font (Courier New, 10 pt, bold, black), the
// canvas's default white brush and one-pixel solid pen.
class MagnifierFrame : public TBitmap {
  public:
    MagnifierFrame();
};

// The 10x enlargement of the source around the pointer, ringed. A screen context
// that can name its pixels keeps its last enlargement: the next one of the same
// pixels at the same place is that frame again, drawn once.
void ComposeEnlarged(MagnifierFrame& frame, HDC screen, TPoint pointer);
void ComposeNoise(MagnifierFrame& frame);
void ComposeNoise(MagnifierFrame& frame, std::uint64_t seed);
