// An image on a form, and a picture to show in it whose neighbouring pixels
// always differ, so any blending or shift shows.
#pragma once

#include "FormsTestSupport.h"
#include "forms/Image.h"
#include "graphics/Graphics.h"

#include <cstdint>

inline std::uint32_t SourcePixel(int x, int y) {
    return (static_cast<std::uint32_t>(x * 37 & 0xFF) << 16) |
           (static_cast<std::uint32_t>(y * 53 & 0xFF) << 8) | static_cast<std::uint32_t>((x + y) * 11 & 0xFF);
}

inline TBitmap Pattern(int width, int height) {
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.ScanLine(y)[x] = SourcePixel(x, y);
    return bitmap;
}

class ImageFixture : public FormsTest {
  protected:
    ImageFixture() {
        image = new TImage(form);
        image->SetParent(form);
    }

    TImage* image = nullptr;
};
