// The placing of screen-cast monitors from what the compositor says of them:
// whatever the positions, sizes and picture sizes, every placed rectangle has a
// non-negative size, monitors apart on the logical desktop stay apart on the
// screen, and the bounds hold every monitor. UndefinedBehaviorSanitizer stops any
// signed overflow on the way.
//
// Input (little-endian): byte 0 how many of the monitors have a picture size
// (modulo their count plus one), bytes 1-8 the primary corner (x, y as int32);
// then per monitor six int32: logical x, y, width, height, picture width, height.
// tests/fuzz/MakeDesktopSeeds.py writes the seeds in this shape.
#include "desktop/StreamLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using desktop::LogicalPoint;
using desktop::StreamLayout;
using desktop::StreamMonitor;

[[noreturn]] void Mismatch(const char* what, std::size_t a, std::size_t b, const StreamLayout& layout) {
    std::fprintf(stderr, "MISMATCH: %s (monitors %zu and %zu)\n", what, a, b);
    for (std::size_t i = 0; i < layout.Monitors().size(); ++i) {
        const RECT& r = layout.Monitors()[i].screen;
        std::fprintf(stderr, "  %zu: %d %d %d %d\n", i, r.left, r.top, r.right, r.bottom);
    }
    std::abort();
}

std::int32_t Le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
}

// A rectangle in 64 bits, right and bottom exclusive.
struct Box {
    long long left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Meets(const Box& o) const {
        return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// Where a monitor lies on the logical desktop: its logical size where it has one,
// its picture's size at scale 1 where it has not.
Box LogicalBox(const StreamMonitor& m, const SIZE* picture) {
    const bool known = picture && picture->cx > 0 && picture->cy > 0;
    const long long width = m.logicalWidth > 0 ? m.logicalWidth : known ? picture->cx : 0;
    const long long height = m.logicalHeight > 0 ? m.logicalHeight : known ? picture->cy : 0;
    return Box{m.logicalX, m.logicalY, m.logicalX + width, m.logicalY + height};
}

Box Of(const RECT& r) {
    return Box{r.left, r.top, r.right, r.bottom};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t header = 9, perMonitor = 24, mostMonitors = 8;
    if (size < header)
        return 0;
    const std::size_t count = std::min((size - header) / perMonitor, mostMonitors);
    const std::size_t withPictures = data[0] % (count + 1);
    const LogicalPoint corner{Le32(data + 1), Le32(data + 5)};
    std::vector<StreamMonitor> monitors(count);
    std::vector<SIZE> pictures(withPictures);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + header + i * perMonitor;
        monitors[i] = StreamMonitor{Le32(p), Le32(p + 4), Le32(p + 8), Le32(p + 12)};
        if (i < withPictures)
            pictures[i] = SIZE{Le32(p + 16), Le32(p + 20)};
    }

    StreamLayout layout;
    layout.Arrange(monitors, pictures, corner);
    const auto& placed = layout.Monitors();
    if (placed.size() != count)
        Mismatch("monitor count", placed.size(), count, layout);

    // Each monitor keeps its picture's size (its logical size before the first
    // frame); at scale 1 everywhere its corner is its plain logical offset. Only
    // a rectangle cut at the ends of the 32-bit screen may differ.
    bool unscaled = true;
    std::vector<SIZE> sizes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const StreamMonitor& m = monitors[i];
        const bool known = i < withPictures && pictures[i].cx > 0 && pictures[i].cy > 0;
        sizes[i] = known ? pictures[i] : SIZE{std::max(m.logicalWidth, 0), std::max(m.logicalHeight, 0)};
        unscaled = unscaled && (m.logicalWidth <= 0 || sizes[i].cx <= m.logicalWidth) &&
                   (m.logicalHeight <= 0 || sizes[i].cy <= m.logicalHeight);
    }
    constexpr long long lowest = std::numeric_limits<LONG>::min(), highest = std::numeric_limits<LONG>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const RECT& r = placed[i].screen;
        const long long x = static_cast<long long>(monitors[i].logicalX) - corner.x;
        const long long y = static_cast<long long>(monitors[i].logicalY) - corner.y;
        const bool cutX = r.left == lowest || r.right == highest;
        const bool cutY = r.top == lowest || r.bottom == highest;
        if ((!cutX && r.right - 0LL - r.left != sizes[i].cx) || (!cutY && r.bottom - 0LL - r.top != sizes[i].cy))
            Mismatch("size is not the picture's", i, i, layout);
        if (unscaled && ((!cutX && r.left != x) || (!cutY && r.top != y)))
            Mismatch("unscaled corner is not the logical offset", i, i, layout);
    }

    const RECT bounds = layout.Bounds();
    if (count == 0 && (bounds.left != 0 || bounds.top != 0 || bounds.right != 0 || bounds.bottom != 0))
        Mismatch("bounds without monitors", 0, 0, layout);
    for (std::size_t i = 0; i < count; ++i) {
        const RECT& r = placed[i].screen;
        if (r.right < r.left || r.bottom < r.top)
            Mismatch("negative size", i, i, layout);
        if (r.left < bounds.left || r.top < bounds.top || r.right > bounds.right || r.bottom > bounds.bottom)
            Mismatch("outside the bounds", i, i, layout);
        const Box logical = LogicalBox(monitors[i], i < withPictures ? &pictures[i] : nullptr);
        for (std::size_t j = 0; j < i; ++j)
            if (Of(r).Meets(Of(placed[j].screen)) &&
                !logical.Meets(LogicalBox(monitors[j], j < withPictures ? &pictures[j] : nullptr)))
                Mismatch("monitors apart overlap", j, i, layout);
        // A point of a monitor is found on it, and is its own nearest point.
        if (!Of(r).Empty()) {
            const auto at = layout.MonitorAt(r.left, r.bottom - 1LL);
            if (!at || !Of(placed[*at].screen).Meets(Box{r.left, r.bottom - 1LL, r.left + 1LL, r.bottom}))
                Mismatch("corner not found", i, at.value_or(count), layout);
            const auto nearest = layout.Nearest(r.right - 1LL, r.top);
            if (!nearest || nearest->point.x != r.right - 1 || nearest->point.y != r.top)
                Mismatch("corner not its own nearest point", i, nearest ? nearest->monitor : count, layout);
        }
    }
    // Far off every monitor, a point is still brought onto one when there is any.
    const auto far = layout.Nearest(std::numeric_limits<long long>::min() / 2, std::numeric_limits<long long>::max() / 2);
    const bool anyPlaced = std::any_of(placed.begin(), placed.end(), [](const auto& p) { return !Of(p.screen).Empty(); });
    if (far.has_value() != anyPlaced)
        Mismatch("nearest of a far point", 0, 0, layout);
    return 0;
}
