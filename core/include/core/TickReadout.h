// The four readout texts of one sampling tick, computed from the pointer, the
// sampled colour and the two origin fields, with no platform call.
#pragma once

#include "core/Point.h"

#include <cstdint>
#include <string>
#include <string_view>

// Colour value as the screen returns it: red in bits 0-7, green 8-15, blue 16-23.
using ColorValue = std::uint32_t;

struct ColorReadout {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    std::string ColorText; // "R, G, B" in decimal
    std::string WebText;   // "RRGGBB" in uppercase hexadecimal
};

struct TickReadout {
    std::string ColorText;
    std::string WebText;
    std::string PointerText;
    std::string RelativeText;
};

inline constexpr std::string_view NoSignalText = "No signal!";

// The top byte is ignored, so an unreadable pixel (all bits set) reads as white.
ColorReadout MakeColorReadout(ColorValue color);
std::string PointerText(TPoint pointer);
// Pointer minus origin per axis, wrapping at 32 bits; an axis whose origin text is
// not a number shows "?" while the other axis stays live.
std::string RelativeText(TPoint pointer, std::string_view originX, std::string_view originY);

// The colour is only looked at when signal is true.
TickReadout SampleTick(TPoint pointer, bool signal, ColorValue color, std::string_view originX,
                       std::string_view originY);
