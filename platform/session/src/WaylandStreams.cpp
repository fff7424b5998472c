/*
 * Tells a Wayland session by its environment, then opens a portal session, takes its PipeWire
 * connection and builds a screen on the streams. Each step needs the one before; a failure returns
 * an empty pair and destroys the session already opened.
 */
#include "WaylandStreams.h"

#include "portal/PipeWireSource.h"

#include <cstdlib>
#include <string_view>

namespace session {

bool WaylandSessionRunning() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

WaylandStreams OpenWaylandStreams(std::string& error) {
    WaylandStreams streams;
    streams.session = portal::PortalSession::Open(error);
    if (!streams.session)
        return {};
    // The callback keeps this raw pointer; moving the unique_ptr leaves the session's address
    // unchanged.
    portal::PortalSession* session = streams.session.get();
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
    streams.screen = std::make_unique<desktop::StreamScreen>(std::move(source), session->PrimaryCorner());
    return streams;
}

} // namespace session
