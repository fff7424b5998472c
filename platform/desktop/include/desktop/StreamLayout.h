// Where the monitors of a screen-cast session lie on the screen, in physical
// pixels with the primary monitor's top-left corner at (0, 0), as the sampler
// counts them everywhere. The session does not say which monitor is primary;
// where the desktop does not say either, the logical origin stands in for its
// corner.
//
// The session places monitors in the compositor's logical coordinates, and a
// scaled monitor's picture has more pixels than its logical size. Each monitor
// keeps its own picture size; its corner is its logical offset from the primary
// monitor's corner times the largest scale of all monitors, to the nearest pixel
// (halves up). With one scale, as is usual, that is exactly the physical
// arrangement; with mixed scales the monitors scaled less get gaps beside them
// rather than overlapping. Edges past what 32 bits count are cut at the ends.
#pragma once

#include "desktop/StreamSource.h"
#include "gdi/SoftGdi.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace desktop {

class StreamLayout {
  public:
    struct Placed {
        RECT screen{0, 0, 0, 0}; // right and bottom exclusive
        double scaleX = 1;       // picture pixels per logical unit
        double scaleY = 1;
    };

    // pictures: each monitor's picture size in pixels, {0, 0} while not known
    // (its logical size stands in until the first frame). primaryCorner: the
    // primary monitor's top-left corner, which need not be one of the streamed
    // monitors' (the user may share only some).
    void Arrange(std::span<const StreamMonitor> monitors, std::span<const SIZE> pictures,
                 LogicalPoint primaryCorner = {});

    const std::vector<Placed>& Monitors() const { return placed_; }
    // The box around every monitor; empty without monitors.
    RECT Bounds() const;

    std::optional<std::size_t> MonitorAt(long long x, long long y) const;
    // The monitor nearest to a point and the point moved onto it, the way a
    // pointer sent off the screen stops at its edge.
    struct OnMonitor {
        std::size_t monitor = 0;
        POINT point{0, 0};
    };
    std::optional<OnMonitor> Nearest(long long x, long long y) const;

  private:
    std::vector<Placed> placed_;
};

} // namespace desktop
