#include "portal/StartReply.h"

#include <QDBusArgument>

#include <algorithm>

namespace portal {

namespace {

constexpr uint PointerDevice = 2;

// A pair of integers, (ii), as the portal gives a stream's position and size.
bool ReadPair(const QVariant& value, int& first, int& second) {
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument pair = value.value<QDBusArgument>();
    pair.beginStructure();
    pair >> first >> second;
    pair.endStructure();
    return true;
}

// a(ua{sv}): a node id and the stream's properties, for each monitor.
std::vector<PortalStream> ReadStreams(const QVariant& value) {
    std::vector<PortalStream> streams;
    bool placed = false;
    if (!value.canConvert<QDBusArgument>())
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
        placed = ReadPair(properties.value(QStringLiteral("position")), stream.monitor.logicalX,
                          stream.monitor.logicalY) ||
                 placed;
        ReadPair(properties.value(QStringLiteral("size")), stream.monitor.logicalWidth,
                 stream.monitor.logicalHeight);
        streams.push_back(stream);
    }
    list.endArray();
    // KDE's portal leaves the position out. Monitors left at one place would
    // hide all but one; side by side, in the order given, each can be reached.
    if (!placed) {
        int left = 0;
        for (PortalStream& stream : streams) {
            stream.monitor.logicalX = left;
            left += std::max(stream.monitor.logicalWidth, 0);
        }
    }
    return streams;
}

} // namespace

StartReply ReadStartReply(const QVariantMap& results) {
    StartReply reply;
    if (!(results.value(QStringLiteral("devices")).toUInt() & PointerDevice)) {
        reply.refusal = PointerNotGranted;
        return reply;
    }
    reply.streams = ReadStreams(results.value(QStringLiteral("streams")));
    if (reply.streams.empty())
        reply.refusal = NoMonitorGranted;
    return reply;
}

} // namespace portal
