// Where the magnifier's pixels come from and where the centre ring sits. Plain
// numbers with no drawing attached, so that whatever checks the picture from
// outside (the end-to-end tests, the benches) reads them from here.
#pragma once

inline constexpr int FrameWidth = 190;
inline constexpr int FrameHeight = 130;
inline constexpr int MagnifierScale = 10;
inline constexpr int SourceWidth = FrameWidth / MagnifierScale;   // 19
inline constexpr int SourceHeight = FrameHeight / MagnifierScale; // 13
// The pointer's pixel is the centre of the source area.
inline constexpr int SourceOffsetX = SourceWidth / 2;  // 9
inline constexpr int SourceOffsetY = SourceHeight / 2; // 6

// Three square outlines, drawn in this order, make a ring three pixels wide
// around the pointer's block (90..99, 60..69) that reads on any colour: black
// outside and inside, white between.
struct RingSquare {
    int left, top, right, bottom;
    bool white;
};
inline constexpr RingSquare RingSquares[] = {
    {87, 57, 102, 72, false},
    {89, 59, 100, 70, false},
    {88, 58, 101, 71, true},
};
