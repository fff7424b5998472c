/*
 * Rectangle arithmetic with exclusive right and bottom edges, so rectangles that merely touch do
 * not overlap.
 */
#pragma once
// Rectangles of the screen and of the watched window, in pixels.
#include <algorithm>

namespace latency {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    Rect Intersect(const Rect& o) const {
        const int left = std::max(x, o.x), top = std::max(y, o.y);
        const int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
        // Disjoint rectangles would give a negative span; it becomes 0, which Empty recognises.
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
    bool Overlaps(const Rect& o) const { return !Intersect(o).Empty(); }
    // A 0x0 rectangle counts as inside any other.
    bool Inside(const Rect& o) const {
        const Rect common = Intersect(o);
        return common.width == width && common.height == height;
    }
};

} // namespace latency
