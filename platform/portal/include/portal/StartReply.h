// What the desktop portal's answer to Start grants: a stream for each monitor,
// and the pointer when the user allowed remote interaction. The answer comes
// from another process, so every part of it may be missing or of another type
// than the portal's documentation gives.
#pragma once

#include "portal/PortalSession.h"

#include <QVariantMap>

#include <string>
#include <vector>

namespace portal {

// The device type of the pointer among the remote desktop's devices: what the
// session asks for, and what Start's "devices" grants.
inline constexpr uint PointerDevice = 2;

inline constexpr const char* NoMonitorGranted = "screen sharing: the desktop portal granted no monitor";

struct StartReply {
    std::vector<PortalStream> streams; // the monitors, when accepted
    // Whether the pointer may be moved. Sampling needs only the streams, whose
    // cursor metadata tells where the pointer is; only the jump needs this.
    bool pointer = false;
    std::string refusal; // empty when accepted; what is missing otherwise
};

// Reads Start's results, a{sv}: "devices" (u, the granted device types) and
// "streams" (a(ua{sv}): each stream's PipeWire node and its "position" and
// "size", both (ii)).
StartReply ReadStartReply(const QVariantMap& results);

} // namespace portal
