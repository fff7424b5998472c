#pragma once
// Finding the program's window, and where it lies on the root.
#include "latency/Rect.h"

#include <xcb/xcb.h>

namespace latency {

// The largest viewable window carrying the pid, anywhere in the tree: a window
// manager reparents the client window into a frame, and toolkits give the pid
// also to unmapped helper windows (Qt's client leader, say). 0 when none does.
xcb_window_t FindByPid(xcb_connection_t* c, xcb_window_t root, long pid);

// The window's rectangle on the root, and the root-relative rectangle of its
// outermost ancestor below the root (the frame, under a window manager).
struct Placement {
    Rect onRoot;
    Rect frame;
};

Placement Place(xcb_connection_t* c, xcb_window_t root, xcb_window_t w);

} // namespace latency
