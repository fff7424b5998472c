// On a Wayland desktop the program's X11 connection sees and moves the pointer
// only over X11 windows, and reads only their pixels. The desktop portal's
// remote-desktop session shows every monitor and moves the real pointer.
#pragma once

#include "desktop/StreamDesktop.h"
#include "portal/PortalSession.h"

#include <memory>
#include <string>

// Whether this is a Wayland session, where the portal is worth asking.
bool WaylandSessionRunning();

struct WaylandScreen {
    std::unique_ptr<portal::PortalSession> session; // lives as long as the desktop
    std::unique_ptr<desktop::StreamDesktop> desktop;
};

// Asks the user (the desktop's dialog) and connects to the granted streams.
// Empty, with the reason in error, when refused or when the desktop lacks a part.
WaylandScreen OpenWaylandScreen(std::string& error);
