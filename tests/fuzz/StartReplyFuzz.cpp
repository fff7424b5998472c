// Input: the desktop portal's answer to Start, results a{sv}, chosen part by part
// (ReplyInput.h): "devices" left out, of its own type u or of another; "streams"
// left out, a list a(ua{sv}) or another type; and in each stream "position" and
// "size" left out, (ii) or another type, with any integers.
//
// Checked: the answer is accepted, or refused for want of a usable monitor with
// that refusal's own text; the pointer is granted exactly when a well-typed
// "devices" has its bit (its absence is no refusal: sampling needs only the
// streams); an accepted one's monitors have a positive size that fits beside
// their corner in 32 bits; and a well-typed answer gives exactly its usable
// monitors.
#include "DBusLoopback.h"
#include "ReplyInput.h"

#include "portal/StartReply.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// One stream as the portal sends it: (ua{sv}).
struct StreamEntry {
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const StreamEntry& entry) {
    out.beginStructure();
    out << entry.node << entry.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, StreamEntry& entry) {
    in.beginStructure();
    in >> entry.node >> entry.properties;
    in.endStructure();
    return in;
}

// A pair as the input gives it: left out, well typed, or of another type.
struct Pair {
    enum { Missing, WellTyped, Other } kind = Missing;
    int first = 0;
    int second = 0;
};

Pair AddPair(fuzz::Input& in, QVariantMap& properties, const QString& key) {
    Pair pair;
    switch (in.Pick(4)) {
    case 0: break;
    case 1:
        pair.kind = Pair::WellTyped;
        pair.first = in.I32();
        pair.second = in.I32();
        properties.insert(key, fuzz::Wrapped(fuzz::IntPair{pair.first, pair.second}));
        break;
    case 2: pair.kind = Pair::Other; properties.insert(key, fuzz::OtherValue(in)); break;
    default: pair.kind = Pair::Other; properties.insert(key, fuzz::OtherStructure(in)); break;
    }
    return pair;
}

bool Fits(long long corner, long long extent) {
    return extent > 0 && corner + extent <= INT_MAX;
}

} // namespace

Q_DECLARE_METATYPE(StreamEntry)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qDBusRegisterMetaType<fuzz::IntPair>();
    qDBusRegisterMetaType<QList<fuzz::IntPair>>();
    qDBusRegisterMetaType<StreamEntry>();
    qDBusRegisterMetaType<QList<StreamEntry>>();
    fuzz::CheckLoopback(fuzz::Wrapped(QList<StreamEntry>{{40, {}}}), "a(ua{sv})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    QVariantMap results;

    bool devicesWellTyped = false;
    bool pointer = false;
    switch (in.Pick(4)) {
    case 0: break;
    case 1: {
        const std::uint32_t devices = in.U32();
        results.insert(QStringLiteral("devices"), QVariant::fromValue(devices));
        devicesWellTyped = true;
        pointer = devices & 2;
        break;
    }
    case 2: results.insert(QStringLiteral("devices"), fuzz::OtherValue(in)); break;
    default: results.insert(QStringLiteral("devices"), fuzz::OtherStructure(in)); break;
    }

    // What a well-typed answer must give: its streams with a positive size that
    // fits, at their position, or side by side where no stream has one.
    std::vector<portal::PortalStream> expected;
    bool wellTyped = devicesWellTyped;
    const unsigned streamsKind = in.Pick(4);
    if (streamsKind == 1) {
        QList<StreamEntry> entries;
        const unsigned count = in.Pick(5);
        std::vector<std::pair<Pair, Pair>> pairs;
        for (unsigned i = 0; i < count; ++i) {
            StreamEntry entry;
            entry.node = in.U32();
            const Pair position = AddPair(in, entry.properties, QStringLiteral("position"));
            const Pair extent = AddPair(in, entry.properties, QStringLiteral("size"));
            if (in.Byte() & 1) {
                entry.properties.insert(QStringLiteral("source_type"), QVariant::fromValue(in.U32()));
                entry.properties.insert(QStringLiteral("id"), in.Text());
            }
            wellTyped = wellTyped && position.kind != Pair::Other && extent.kind != Pair::Other;
            pairs.emplace_back(position, extent);
            entries.append(entry);
        }
        results.insert(QStringLiteral("streams"), fuzz::Wrapped(entries));
        bool placed = false;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto& [position, extent] = pairs[i];
            if (extent.kind != Pair::WellTyped || !Fits(position.first, extent.first) ||
                !Fits(position.second, extent.second))
                continue;
            placed = placed || position.kind == Pair::WellTyped;
            expected.push_back({entries[static_cast<qsizetype>(i)].node,
                                {position.first, position.second, extent.first, extent.second}});
        }
        if (!placed) {
            long long left = 0;
            std::vector<portal::PortalStream> sideBySide;
            for (portal::PortalStream stream : expected) {
                if (!Fits(left, stream.monitor.logicalWidth))
                    continue;
                stream.monitor.logicalX = static_cast<int>(left);
                left += stream.monitor.logicalWidth;
                sideBySide.push_back(stream);
            }
            expected = sideBySide;
        }
    } else if (streamsKind == 2) {
        results.insert(QStringLiteral("streams"), fuzz::OtherValue(in));
        wellTyped = false;
    } else if (streamsKind == 3) {
        results.insert(QStringLiteral("streams"), fuzz::OtherStructure(in));
        wellTyped = false;
    }
    if (in.Byte() & 1)
        results.insert(QStringLiteral("restore_token"), in.Text());

    // The portal's Response signal, (ua{sv}), as the session receives it.
    const auto received = fuzz::TheLoopback().RoundTrip({QVariant::fromValue(uint{0}), results});
    if (!received)
        return 0;
    const portal::StartReply reply = portal::ReadStartReply(qdbus_cast<QVariantMap>(received->at(1)));

    // TIVOREL_FUZZ_SHOW=1 says what the reader made of each input, to read seeds by.
    if (std::getenv("TIVOREL_FUZZ_SHOW")) {
        std::fprintf(stderr, "refusal '%s', pointer %s, %zu streams:", reply.refusal.c_str(),
                     reply.pointer ? "granted" : "not granted", reply.streams.size());
        for (const portal::PortalStream& s : reply.streams)
            std::fprintf(stderr, " %u at %d,%d %dx%d;", s.node, s.monitor.logicalX, s.monitor.logicalY,
                         s.monitor.logicalWidth, s.monitor.logicalHeight);
        std::fprintf(stderr, "\n");
    }
    const std::string& refusal = reply.refusal;
    if (!refusal.empty() && refusal != portal::NoMonitorGranted)
        fuzz::Fail("a refusal that is not the named one");
    if (refusal.empty() == reply.streams.empty())
        fuzz::Fail("accepted without a monitor, or refused with some");
    if (devicesWellTyped && reply.pointer != pointer)
        fuzz::Fail("the pointer read other than the devices granted");
    if (!results.contains(QStringLiteral("devices")) && reply.pointer)
        fuzz::Fail("no devices, but the pointer taken for granted");
    for (const portal::PortalStream& stream : reply.streams) {
        const desktop::StreamMonitor& m = stream.monitor;
        if (!Fits(m.logicalX, m.logicalWidth) || !Fits(m.logicalY, m.logicalHeight))
            fuzz::Fail("an accepted monitor without a positive size that fits beside its corner");
    }
    if (wellTyped) {
        if (expected.empty() ? refusal != portal::NoMonitorGranted : !refusal.empty())
            fuzz::Fail("a well-typed answer with usable monitors refused, or without them accepted");
        if (reply.streams.size() != expected.size())
            fuzz::Fail("a well-typed answer lost or gained a monitor");
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (reply.streams[i].node != expected[i].node || !(reply.streams[i].monitor == expected[i].monitor))
                fuzz::Fail("a well-typed answer's monitor read wrong");
    }
    return 0;
}
