#include "graphics/Picture.h"

#include <algorithm>
#include <cstddef>

void TPicture::Assign(const TBitmap& bitmap) {
    // A picture equal to the one shown needs no repaint: while the pointer rests,
    // most ticks bring exactly the frame before, and repainting it 1000 times a
    // second would only cost the window system. A bitmap whose key says so is not
    // even drawn; others are compared pixel by pixel.
    const bool sameSize =
        bitmap.Width() == bitmap_.Width() && bitmap.Height() == bitmap_.Height() && !bitmap.Empty();
    if (sameSize && bitmap.key_.Known() && bitmap.key_ == bitmap_.key_)
        return;
    const bool same =
        sameSize && std::equal(bitmap.Bits(),
                               bitmap.Bits() + static_cast<std::ptrdiff_t>(bitmap.Width()) * bitmap.Height(),
                               bitmap_.Bits());
    if (same) {
        bitmap_.key_ = bitmap.key_;
        return;
    }
    bitmap_.Assign(bitmap);
    if (OnChange)
        OnChange();
}
