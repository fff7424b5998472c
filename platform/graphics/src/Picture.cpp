#include "graphics/Picture.h"

#include <algorithm>
#include <cstddef>

void TPicture::Assign(const TBitmap& bitmap) {
    // A picture equal to the one shown needs no repaint: while the pointer rests,
    // most ticks bring exactly the frame before, and repainting it 1000 times a
    // second would only cost the window system. A bitmap that shares the shown
    // surface is that picture; others are compared pixel by pixel, and one found
    // equal is still taken, so that a tick bringing it on again finds it shared.
    if (bitmap_.SharesPixelsWith(bitmap))
        return;
    const std::uint32_t* shown = bitmap_.Bits();
    const std::uint32_t* given = bitmap.Bits();
    const bool same = shown && given && bitmap.Width() == bitmap_.Width() && bitmap.Height() == bitmap_.Height() &&
                      std::equal(given, given + static_cast<std::ptrdiff_t>(bitmap.Width()) * bitmap.Height(), shown);
    bitmap_.Assign(bitmap);
    if (!same && OnChange)
        OnChange();
}
