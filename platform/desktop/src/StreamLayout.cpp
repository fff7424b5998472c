#include "desktop/StreamLayout.h"

#include <algorithm>
#include <limits>

namespace desktop {

namespace {

LONG Clamped(long long value, long long low, long long high) {
    return static_cast<LONG>(std::clamp(value, low, high));
}

LONG Clamped(long long value) {
    return Clamped(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
}

// A scale as the exact ratio of a picture's pixels to its logical units: in
// doubles a corner rounded up and the next one rounded down could make monitors
// side by side overlap by a pixel.
struct Ratio {
    long long pixels = 1;
    long long units = 1;
    // Both sides are below 2^31, so the products fit.
    bool operator>(const Ratio& o) const { return pixels * o.units > o.pixels * units; }
};

long long FloorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// offset times scale, rounded to the nearest with halves up: floor(x + 1/2), so
// that a monitor never reaches past the rounded corner of the one beside it.
// Anything past 2^40 lies beyond the 32-bit screen by more than a monitor is wide,
// and stops there.
long long ScaledOffset(long long offset, Ratio scale) {
    constexpr long long farthest = 1LL << 40;
    // offset = whole * units + rest; offset * scale = whole * pixels + rest * scale.
    const long long whole = offset / scale.units;
    const long long rest = offset % scale.units;
    if (whole > farthest / scale.pixels || whole < -farthest / scale.pixels)
        return whole > 0 ? farthest : -farthest;
    const long long part = rest * scale.pixels; // |rest| < units < 2^31
    const long long partWhole = part / scale.units;
    const long long partRest = part % scale.units; // |partRest| < units
    return whole * scale.pixels + partWhole + FloorDiv(2 * partRest + scale.units, 2 * scale.units);
}

} // namespace

void StreamLayout::Arrange(std::span<const StreamMonitor> monitors, std::span<const SIZE> pictures,
                           LogicalPoint primaryCorner) {
    placed_.assign(monitors.size(), Placed{});
    if (monitors.empty())
        return;
    std::vector<SIZE> sizes(monitors.size());
    Ratio largestScale;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const StreamMonitor& m = monitors[i];
        const bool known = i < pictures.size() && pictures[i].cx > 0 && pictures[i].cy > 0;
        sizes[i] = known ? pictures[i] : SIZE{std::max(m.logicalWidth, 0), std::max(m.logicalHeight, 0)};
        Placed& p = placed_[i];
        p.scaleX = m.logicalWidth > 0 ? static_cast<double>(sizes[i].cx) / m.logicalWidth : 1;
        p.scaleY = m.logicalHeight > 0 ? static_cast<double>(sizes[i].cy) / m.logicalHeight : 1;
        for (const Ratio scale : {Ratio{sizes[i].cx, m.logicalWidth}, Ratio{sizes[i].cy, m.logicalHeight}})
            if (scale.units > 0 && scale > largestScale)
                largestScale = scale;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const long long offsetX = static_cast<long long>(monitors[i].logicalX) - primaryCorner.x;
        const long long offsetY = static_cast<long long>(monitors[i].logicalY) - primaryCorner.y;
        const long long left = ScaledOffset(offsetX, largestScale);
        const long long top = ScaledOffset(offsetY, largestScale);
        // The compositor's numbers may place a monitor past what 32 bits count;
        // the edges are cut at the ends, which keeps monitors apart that were.
        placed_[i].screen = RECT{Clamped(left), Clamped(top), Clamped(left + sizes[i].cx), Clamped(top + sizes[i].cy)};
    }
}

RECT StreamLayout::Bounds() const {
    if (placed_.empty())
        return RECT{0, 0, 0, 0};
    RECT box = placed_.front().screen;
    for (const Placed& p : placed_) {
        box.left = std::min(box.left, p.screen.left);
        box.top = std::min(box.top, p.screen.top);
        box.right = std::max(box.right, p.screen.right);
        box.bottom = std::max(box.bottom, p.screen.bottom);
    }
    return box;
}

std::optional<std::size_t> StreamLayout::MonitorAt(long long x, long long y) const {
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        const RECT& r = placed_[i].screen;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return std::nullopt;
}

std::optional<StreamLayout::OnMonitor> StreamLayout::Nearest(long long x, long long y) const {
    std::optional<OnMonitor> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        const RECT& r = placed_[i].screen;
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        const POINT on{Clamped(x, r.left, r.right - 1LL), Clamped(y, r.top, r.bottom - 1LL)};
        // In doubles: a point 2^31 away squares past what 64 bits hold.
        const auto dx = static_cast<double>(x - on.x);
        const auto dy = static_cast<double>(y - on.y);
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = OnMonitor{i, on};
        }
    }
    return best;
}

} // namespace desktop
