// Where bitmaps get their surfaces: a DIB section selected into a memory context
// of its own. Every tick makes a frame and lets it go; the few surfaces let go
// last are kept by size and handed to the next bitmaps of that size, so steady
// ticks make no context or DIB section (on Windows, each a trip to the kernel).
#pragma once

#include "gdi/Gdi.h"

#include <cstdint>
#include <memory>

struct BitmapSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    std::uint32_t* bits = nullptr; // width * height pixels, top-down rows, 0x00RRGGBB
    int width = 0;
    int height = 0;
};

// What a surface's pixels are when it is taken: black, or for an owner that sets
// every pixel before any is read, whatever a kept surface holds (a new one is
// black), which spares clearing pixels that are overwritten at once.
enum class SurfacePixels { Black, Undefined };

// A surface of that size, with its context as a new one's, whether new or kept;
// nullptr when the platform has none to give. It goes back to the pool when its
// last owner lets go.
std::shared_ptr<BitmapSurface> TakeSurface(int width, int height,
                                           SurfacePixels pixels = SurfacePixels::Black);
