// Where the Windows screen's capture thread reads the desktop from: Desktop
// Duplication where the system gives it, GDI where not. A source lives on the
// capture thread and is used from it only; the window's thread never calls it.
//
// Coordinates are the virtual screen's, in physical pixels: (0, 0) is the
// primary monitor's top-left corner.
#pragma once

#include "gdi/Gdi.h" // windows.h, as every file of the program includes it

#include <chrono>
#include <cstdint>
#include <memory>

namespace desktop {

class CaptureSource {
  public:
    enum class Status {
        Changed,     // a new frame or a pointer move may have changed the box: read it
        Quiet,       // nothing this source can see changed during the wait
        Lost,        // the source must be made again (a desktop switch, a mode change)
        Unavailable, // the source cannot serve now: take the fall-back
    };

    virtual ~CaptureSource() = default;
    CaptureSource() = default;
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // Sleeps until something the source can see changes around pointer (the
    // output under it first), or timeout passes. A source that sees no changes
    // (GDI) sleeps the whole timeout and says Quiet.
    virtual Status Wait(POINT pointer, std::chrono::milliseconds timeout) = 0;

    // Whether Wait tells of changes. A source that cannot is read again at the
    // pace of the display, and at once after the pointer moves.
    virtual bool SeesChanges() const { return true; }

    // Copies box into dst, one 0x00RRGGBB value a cell, row after row, box's
    // width cells a row. Cells on no output come out black. False when the
    // source could not read what lies on an output (then dst says nothing).
    virtual bool Read(const RECT& box, std::uint32_t* dst) = 0;

    // For the log and the tests: "duplication" or "gdi".
    virtual const char* Name() const = 0;
};

} // namespace desktop
