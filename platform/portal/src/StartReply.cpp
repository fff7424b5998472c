#include "portal/StartReply.h"

#include <QDBusArgument>

#include <climits>
#include <utility>

namespace portal {

namespace {

using desktop::StreamMonitor;

// Whether a value from the portal is a D-Bus container of exactly this type.
// QtDBus reads a value by the type asked for, not the type sent: a structure read
// as a list, or a member read past the end, aborts in libdbus.
bool IsOfType(const QVariant& value, QLatin1String signature) {
    return value.canConvert<QDBusArgument>() && value.value<QDBusArgument>().currentSignature() == signature;
}

// A pair of integers, (ii), as the portal gives a stream's position and size.
bool ReadPair(const QVariant& value, int& first, int& second) {
    if (!IsOfType(value, QLatin1String("(ii)")))
        return false;
    const QDBusArgument pair = value.value<QDBusArgument>();
    pair.beginStructure();
    pair >> first >> second;
    pair.endStructure();
    return true;
}

// Whether an extent is positive and ends, from this corner, in 32 bits: the
// layout adds the two, and a monitor of no size shows nothing.
bool Fits(long long corner, int extent) {
    return extent > 0 && corner + extent <= INT_MAX;
}

// a(ua{sv}): a node id and the stream's properties, for each monitor. A stream
// without a size that fits is left out: no pixel of it could be shown or pointed at.
std::vector<PortalStream> ReadStreams(const QVariant& value) {
    std::vector<PortalStream> streams;
    bool placed = false;
    if (!IsOfType(value, QLatin1String("a(ua{sv})")))
        return streams;
    const QDBusArgument list = value.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> node >> properties;
        list.endStructure();
        PortalStream stream;
        stream.node = node;
        const bool positioned = ReadPair(properties.value(QStringLiteral("position")), stream.monitor.logicalX,
                                         stream.monitor.logicalY);
        const StreamMonitor& m = stream.monitor;
        if (!ReadPair(properties.value(QStringLiteral("size")), stream.monitor.logicalWidth,
                      stream.monitor.logicalHeight) ||
            !Fits(m.logicalX, m.logicalWidth) || !Fits(m.logicalY, m.logicalHeight))
            continue;
        placed = placed || positioned;
        streams.push_back(stream);
    }
    list.endArray();
    // KDE's portal leaves the position out. Monitors left at one place would
    // hide all but one; side by side, in the order given, each can be reached,
    // as far as 32 bits go.
    if (!placed) {
        long long left = 0;
        std::vector<PortalStream> sideBySide;
        for (PortalStream& stream : streams) {
            if (!Fits(left, stream.monitor.logicalWidth))
                continue;
            stream.monitor.logicalX = static_cast<int>(left);
            left += stream.monitor.logicalWidth;
            sideBySide.push_back(stream);
        }
        streams = std::move(sideBySide);
    }
    return streams;
}

} // namespace

StartReply ReadStartReply(const QVariantMap& results) {
    StartReply reply;
    reply.pointer = results.value(QStringLiteral("devices")).toUInt() & PointerDevice;
    reply.streams = ReadStreams(results.value(QStringLiteral("streams")));
    if (reply.streams.empty())
        reply.refusal = NoMonitorGranted;
    return reply;
}

} // namespace portal
