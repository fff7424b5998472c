// Counts what the code of this .exe asks of gdi32 and user32 while installed, on
// the thread that installed it (the window's): screen reads, GDI objects made
// and destroyed, and single-pixel calls; and the screen reads of every other
// thread (the screen's capture thread). It swaps the .exe's import slots for the
// functions concerned (ImportTable.h) for wrappers that count and forward, and
// puts them back when it goes.
#pragma once

#include "ImportTable.h"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

struct GdiCalls {
    long screenReads = 0;          // GetPixel and blits whose source is a screen DC
    long objectsMade = 0;          // DCs, bitmaps, pens, brushes, fonts, regions, palettes
    long objectsDestroyed = 0;     // DeleteDC, DeleteObject
    long pixelCalls = 0;           // SetPixel, SetPixelV, and GetPixel off the screen
    long screenDcsTaken = 0;       // GetDC, GetDCEx, GetWindowDC for the whole screen
    long screenReadsElsewhere = 0; // screen reads on the other threads

    GdiCalls operator-(const GdiCalls& before) const {
        return {
            screenReads - before.screenReads,           objectsMade - before.objectsMade,
            objectsDestroyed - before.objectsDestroyed, pixelCalls - before.pixelCalls,
            screenDcsTaken - before.screenDcsTaken,     screenReadsElsewhere - before.screenReadsElsewhere};
    }
};

std::ostream& operator<<(std::ostream& out, const GdiCalls& calls);

// A DC that shows the screen itself: a display DC (OBJ_DC, not a memory DC)
// that belongs to no window or to the desktop window. That is what GetDC(NULL),
// GetDCEx(NULL, ...), GetWindowDC(NULL), GetDC(GetDesktopWindow()) and
// CreateDC("DISPLAY", ...) give out. Asked of the DC at the moment it is read
// from, so it holds for DCs taken before counting began and is not fooled by a
// handle value the system hands out again for something else.
bool IsScreenDc(HDC dc);

class GdiCallCounter {
  public:
    // One at a time: the wrappers keep the originals in statics.
    GdiCallCounter();
    ~GdiCallCounter();
    GdiCallCounter(const GdiCallCounter&) = delete;
    GdiCallCounter& operator=(const GdiCallCounter&) = delete;

    GdiCalls Calls() const;
    // The functions this .exe imports that are being counted, "dll!name".
    const std::vector<std::string>& Counted() const { return counted_; }
    // How often each of those has been called so far, on any thread, in the same
    // order.
    std::vector<long> CallsByFunction() const;

  private:
    ImportPatches patches_;
    std::vector<std::string> counted_;
    std::vector<std::atomic<long>*> calls_;
};
