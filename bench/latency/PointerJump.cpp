/*
 * Picks random spots for the pointer and sends it there, directly or through a helper. Both
 * classes share Make; MoverJump replaces the Warp step, and its Rest also waits for the helper's
 * answer.
 */
#include "latency/PointerJump.h"

#include "core/MagnifierGeometry.h"

#include <cstdlib>

namespace latency {

void PointerJump::Rest(int x, int y) {
    Warp(x, y);
    last_ = {x, y};
}

void PointerJump::Make() {
    std::uniform_int_distribution<int> xs(area_.x, area_.x + area_.width - 1);
    std::uniform_int_distribution<int> ys(area_.y, area_.y + area_.height - 1);
    int x = 0, y = 0;
    // Being far enough away on one axis is enough to accept a spot.
    do {
        x = xs(s_.random);
        y = ys(s_.random);
    } while (std::abs(x - last_.x) < SourceWidth && std::abs(y - last_.y) < SourceHeight);
    last_ = {x, y};
    Warp(x, y);
}

void MoverJump::Rest(int x, int y) {
    PointerJump::Rest(x, y);
    mover_.Answer(s_.o.waitS);
}

void MoverJump::Warp(int x, int y) {
    // Our server stamp, queued just before, goes out ahead of the warp.
    xcb_flush(s_.c);
    mover_.Warp(x, y);
}

} // namespace latency
