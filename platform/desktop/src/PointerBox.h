// The box a tick reads around the pointer: the area kept ready (relative to the
// pointer's pixel) and the pointer's own pixel, as one rectangle on the screen.
// Coordinates wrap around at 32 bits, as the pointer's arithmetic does, so a
// pointer at the edge of the range makes no overflow.
#pragma once

#include "gdi/Gdi.h"

#include <algorithm>
#include <cstdint>

namespace desktop {

// Relative to the pointer's pixel; empty: the pointer's pixel alone.
struct ReadyArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct PointerBox {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;

    PointerBox() = default;
    PointerBox(POINT pointer, const ReadyArea& area) {
        int fromLeft = 0;
        int fromTop = 0;
        int toRight = 1;
        int toBottom = 1;
        if (area.width > 0 && area.height > 0) {
            fromLeft = std::min(area.left, 0);
            fromTop = std::min(area.top, 0);
            toRight = std::max(area.left + area.width, 1);
            toBottom = std::max(area.top + area.height, 1);
        }
        left = Wrapped(pointer.x, fromLeft);
        top = Wrapped(pointer.y, fromTop);
        width = toRight - fromLeft;
        height = toBottom - fromTop;
    }

    RECT Rect() const { return {left, top, Wrapped(left, width), Wrapped(top, height)}; }

    static int Wrapped(int a, int b) {
        return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }
};

} // namespace desktop
