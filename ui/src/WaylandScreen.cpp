/*
 * Tests the environment for Wayland, then builds portal session, PipeWire source and desktop in
 * turn, returning an empty result at the first failure.
 */
#include "WaylandScreen.h"

#include "portal/PipeWireSource.h"

#include <cstdlib>
#include <string_view>

bool WaylandSessionRunning() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // Either variable suffices; an empty WAYLAND_DISPLAY counts as unset.
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

WaylandScreen OpenWaylandScreen(std::string& error) {
    WaylandScreen screen;
    screen.session = portal::PortalSession::Open(error);
    if (!screen.session)
        return {};
    // The pointer callback keeps this raw pointer. Moving the unique_ptr leaves the session's
    // address unchanged, and desktop, declared after session, is destroyed first.
    portal::PortalSession* session = screen.session.get();
    const int connection = session->TakePipeWireConnection();
    if (connection < 0) {
        error = "the desktop portal gave no connection to PipeWire";
        return {};
    }
    auto source = portal::PipeWireSource::Open(
        connection, session->Streams(),
        [session](std::uint32_t node, double x, double y) { return session->MovePointer(node, x, y); },
        error);
    if (!source)
        return {};
    screen.desktop = std::make_unique<desktop::StreamDesktop>(std::move(source), session->PrimaryCorner());
    return screen;
}
