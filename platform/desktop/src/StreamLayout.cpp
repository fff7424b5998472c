#include "desktop/StreamLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace desktop {

namespace {

LONG Clamped(long long value, long long low, long long high) {
    return static_cast<LONG>(std::clamp(value, low, high));
}

} // namespace

void StreamLayout::Arrange(std::span<const StreamMonitor> monitors, std::span<const SIZE> pictures,
                           LogicalPoint primaryCorner) {
    placed_.assign(monitors.size(), Placed{});
    if (monitors.empty())
        return;
    std::vector<SIZE> sizes(monitors.size());
    double largestScale = 1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const StreamMonitor& m = monitors[i];
        const bool known = i < pictures.size() && pictures[i].cx > 0 && pictures[i].cy > 0;
        sizes[i] = known ? pictures[i] : SIZE{std::max(m.logicalWidth, 0), std::max(m.logicalHeight, 0)};
        Placed& p = placed_[i];
        p.scaleX = m.logicalWidth > 0 ? static_cast<double>(sizes[i].cx) / m.logicalWidth : 1;
        p.scaleY = m.logicalHeight > 0 ? static_cast<double>(sizes[i].cy) / m.logicalHeight : 1;
        largestScale = std::max({largestScale, p.scaleX, p.scaleY});
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const long long offsetX = static_cast<long long>(monitors[i].logicalX) - primaryCorner.x;
        const long long offsetY = static_cast<long long>(monitors[i].logicalY) - primaryCorner.y;
        const auto left = static_cast<LONG>(std::llround(static_cast<double>(offsetX) * largestScale));
        const auto top = static_cast<LONG>(std::llround(static_cast<double>(offsetY) * largestScale));
        placed_[i].screen = RECT{left, top, left + sizes[i].cx, top + sizes[i].cy};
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
