// On a Wayland desktop the program's X11 connection sees and moves the pointer
// only over X11 windows, and reads only their pixels. The desktop portal's
// remote-desktop session shows every monitor and moves the real pointer.
#pragma once

#include "desktop/StreamScreen.h"
#include "portal/PortalSession.h"

#include <memory>
#include <string>

namespace session {

// Whether this is a Wayland session, where the portal is worth asking.
bool WaylandSessionRunning();

struct WaylandStreams {
    std::unique_ptr<portal::PortalSession> session; // lives as long as the screen
    std::unique_ptr<desktop::StreamScreen> screen;
};

// Asks the user (the desktop's dialog) and connects to the granted streams.
// Empty, with the reason in error, when refused or when the desktop lacks a part.
WaylandStreams OpenWaylandStreams(std::string& error);

} // namespace session
