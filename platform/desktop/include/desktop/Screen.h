// A screen the sampler can read: the pointer's position (and a move of it), the
// pixels of a rectangle, and, where the screen keeps track of changes, an id for
// those pixels. The X server's root window, the monitors of a screen-cast
// session and a test's memory grid are screens; the one the program samples is
// chosen for the run (see session/SessionScreen.h) and made current for the
// Windows-named calls in desktop/Desktop.h.
//
// Coordinates are those of the Windows virtual screen: (0, 0) is the top-left
// corner of the primary monitor, monitors to its left or above it have negative
// coordinates, and the unit is always one physical pixel.
#pragma once

#include "gdi/Gdi.h"

#include <cstddef>
#include <cstdint>

namespace desktop {

class Screen {
  public:
    // A screen that is still the current one when it dies is unset first, so the
    // free functions fail cleanly instead of calling into freed memory.
    virtual ~Screen();

    // A tick starts by asking where the pointer is; a screen takes in what
    // changed since the tick before at that moment.
    virtual bool CursorPos(POINT& point) = 0;
    // The pointer cannot leave the screen: a position outside it ends up on its
    // edge. The move is done when this returns, for every program that looks.
    virtual bool MoveCursor(int x, int y) = 0;

    // Copies the width x height rectangle whose top-left corner is (x, y) into
    // dst, one 0x00RRGGBB value per pixel, rows dstStride pixels apart. Cells
    // off the screen come out black. Returns false when any cell could not be
    // read (off the screen, or the screen is gone).
    virtual bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                          std::ptrdiff_t dstStride) = 0;
    // Names the pixels ReadRect would give for the rectangle now: the same
    // nonzero id later means the same pixels, and ids come from
    // softgdi::NewSnapshotId, so no two screens give the same one. 0 when the
    // screen cannot tell, which is always safe.
    virtual std::uint64_t Snapshot(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
        return 0;
    }

    // Size of the box around every monitor, and the resolution the desktop
    // asks programs to draw at.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int Dpi() const { return 96; }

    // The rectangle, relative to the pointer's pixel, that each tick reads after
    // asking where the pointer is. A screen whose reads are costly fetches it
    // with the pointer; others need not know.
    virtual void KeepReady(int left, int top, int width, int height) {
        (void)left, (void)top, (void)width, (void)height;
    }
};

} // namespace desktop
