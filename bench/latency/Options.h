#pragma once
// The probe's command line.
#include "latency/Rect.h"

#include <xcb/xproto.h>

#include <string>

namespace latency {

enum class Kind { Move, Screen, Motion };

struct Options {
    long pid = 0;
    xcb_window_t window = 0;
    Kind kind = Kind::Move;
    int events = 500;
    int warmup = 10;
    int x = -1, y = -1; // where the pointer rests (screen), or the centre of the move area
    Rect area{};        // where the pointer may jump to (move); root coordinates
    int size = 60;      // side of our own window (screen)
    double timeoutMs = 500;
    double gapMinMs = 20, gapMaxMs = 50;
    double periodMs = -1; // the program's own refresh period; < 0: as seen while idle
    double idleMs = 2000; // watch the window this long with nothing happening, first
    double rateHz = 100;  // moves a second (motion)
    int spots = 60;       // the cycle of spots the pointer moves round (motion)
    double waitS = 30;    // for the window to appear
    unsigned seed = 1;
    std::string log;
    std::string mover;    // a helper that moves the pointer (move); empty: XTest
    bool trace = false;   // every damage report of measured events on stderr
    bool unfocus = false; // take the keyboard focus from the program first
};

// Exits with status 2, after the usage or a message, on a bad command line.
Options Parse(int argc, char** argv);

} // namespace latency
