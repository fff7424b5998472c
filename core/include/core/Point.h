// A point on the screen: signed 32-bit pixels, origin at the primary monitor's
// top-left corner, negative to the left of and above it.
#pragma once

#include <cstdint>

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
