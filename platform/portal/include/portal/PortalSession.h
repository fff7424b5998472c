// A remote-desktop session of the desktop portal: the way a program on a Wayland
// desktop may see every monitor (one PipeWire stream each, with the pointer's
// place in every frame) and move the pointer. Opening one asks the user once, in
// the desktop's own dialog; the program keeps no token, so it asks at every start.
//
// Needs a running Qt application: the answers come through its event loop.
#pragma once

#include "desktop/StreamSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace portal {

class SessionWatcher;
class MoveReplies;

struct PortalStream {
    std::uint32_t node = 0; // the PipeWire node that carries the monitor's frames
    desktop::StreamMonitor monitor;
};

class PortalSession {
  public:
    // Waits for the user's answer. On refusal, or when the desktop's portal lacks
    // what this needs (remote desktop with a pointer, monitor streams, cursor
    // metadata), returns nullptr and says what was missing in error. A user who
    // shares the screen but does not allow remote interaction gets a session
    // without the pointer: everything but the jump works with the streams alone.
    static std::unique_ptr<PortalSession> Open(std::string& error);
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    const std::vector<PortalStream>& Streams() const { return streams_; }
    // The primary monitor's top-left corner, where the screen's coordinates
    // start; the logical origin where the desktop does not say.
    desktop::LogicalPoint PrimaryCorner() const { return primaryCorner_; }

    // The connection to PipeWire on which the streams may be read, handed over
    // once: the caller owns and closes it. -1 when it could not be had.
    int TakePipeWireConnection();

    // Whether the user allowed the pointer to be moved (remote interaction).
    bool PointerGranted() const { return pointer_; }

    // Moves the pointer to a point of a stream's monitor, in its logical
    // coordinates. Sends the request and returns at once, running no event:
    // true when it is on its way to the portal, false when it cannot be sent
    // (no session bus, the session is over, or the pointer was not granted). The portal's answer comes later
    // through the event loop; the first refusal is said on stderr.
    bool MovePointer(std::uint32_t node, double logicalX, double logicalY);

    // Whether the desktop ended the session (the user stopped sharing), as the
    // portal told through the event loop.
    bool Closed() const;

  private:
    PortalSession() = default;

    std::string handle_; // the session's object path
    std::unique_ptr<SessionWatcher> watcher_;
    std::unique_ptr<MoveReplies> moveReplies_;
    std::vector<PortalStream> streams_;
    bool pointer_ = false;
    desktop::LogicalPoint primaryCorner_;
};

} // namespace portal
