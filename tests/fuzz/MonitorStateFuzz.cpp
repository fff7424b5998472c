// Input: mutter's answer to GetCurrentState, chosen part by part (ReplyInput.h):
// how many of its arguments come; the logical monitors as mutter types them,
// a(iiduba(ssss)a{sv}), as an array of other entries, or as another type; and
// each logical monitor's corner, scale, transform, primary flag and monitors.
//
// Checked: the answer gives a corner or one of the named refusals; one without
// the logical monitors is refused for it; a well-typed one gives the corner of
// its first primary monitor, or says that none is primary. The reader promises
// nothing about overlapping monitors: it takes no size from the answer, only the
// primary corner, which any pair of integers is.
#include "DBusLoopback.h"
#include "ReplyInput.h"

#include "portal/MonitorStateReply.h"

#include <optional>
#include <string>

namespace {

// A physical monitor shown on a logical one: connector, vendor, product, serial.
struct MonitorSpec {
    QString connector, vendor, product, serial;
};

QDBusArgument& operator<<(QDBusArgument& out, const MonitorSpec& m) {
    out.beginStructure();
    out << m.connector << m.vendor << m.product << m.serial;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MonitorSpec& m) {
    in.beginStructure();
    in >> m.connector >> m.vendor >> m.product >> m.serial;
    in.endStructure();
    return in;
}

// (iiduba(ssss)a{sv}), or its first five members alone when short.
struct LogicalMonitor {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<MonitorSpec> monitors;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const LogicalMonitor& m) {
    out.beginStructure();
    out << m.x << m.y << m.scale << m.transform << m.primary << m.monitors << m.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, LogicalMonitor& m) {
    in.beginStructure();
    in >> m.x >> m.y >> m.scale >> m.transform >> m.primary >> m.monitors >> m.properties;
    in.endStructure();
    return in;
}

struct ShortLogicalMonitor {
    LogicalMonitor m;
};

QDBusArgument& operator<<(QDBusArgument& out, const ShortLogicalMonitor& s) {
    out.beginStructure();
    out << s.m.x << s.m.y << s.m.scale << s.m.transform << s.m.primary;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ShortLogicalMonitor& s) {
    in.beginStructure();
    in >> s.m.x >> s.m.y >> s.m.scale >> s.m.transform >> s.m.primary;
    in.endStructure();
    return in;
}

LogicalMonitor Generate(fuzz::Input& in) {
    LogicalMonitor m;
    m.x = in.I32();
    m.y = in.I32();
    m.scale = in.Pick(2) ? in.Double() : (in.Byte() % 4) + 1;
    m.transform = in.Pick(2) ? in.U32() : 0;
    m.primary = in.Byte() & 1;
    for (unsigned i = in.Pick(3); i > 0; --i)
        m.monitors.append({in.Text(), in.Text(), in.Text(), in.Text()});
    if (in.Byte() & 1)
        m.properties.insert(QStringLiteral("presentation"), bool(in.Byte() & 1));
    return m;
}

} // namespace

Q_DECLARE_METATYPE(MonitorSpec)
Q_DECLARE_METATYPE(LogicalMonitor)
Q_DECLARE_METATYPE(ShortLogicalMonitor)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qDBusRegisterMetaType<fuzz::IntPair>();
    qDBusRegisterMetaType<QList<fuzz::IntPair>>();
    qDBusRegisterMetaType<MonitorSpec>();
    qDBusRegisterMetaType<QList<MonitorSpec>>();
    qDBusRegisterMetaType<LogicalMonitor>();
    qDBusRegisterMetaType<QList<LogicalMonitor>>();
    qDBusRegisterMetaType<ShortLogicalMonitor>();
    qDBusRegisterMetaType<QList<ShortLogicalMonitor>>();
    fuzz::CheckLoopback(fuzz::Wrapped(QList<LogicalMonitor>{{}}), "a(iiduba(ssss)a{sv})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const unsigned arguments = in.Pick(6);
    QVariantList reply;
    reply << QVariant::fromValue(in.U32()); // serial
    // The physical monitors, which the reader passes over.
    reply << fuzz::Wrapped(QList<MonitorSpec>{{in.Text(), in.Text(), in.Text(), in.Text()}});

    bool wellTyped = false;
    std::optional<desktop::LogicalPoint> primary;
    const unsigned kind = in.Pick(5);
    const unsigned count = in.Pick(5);
    QList<LogicalMonitor> monitors;
    for (unsigned i = 0; i < count; ++i) {
        monitors.append(Generate(in));
        if (monitors.back().primary && !primary)
            primary = desktop::LogicalPoint{monitors.back().x, monitors.back().y};
    }
    switch (kind) {
    case 0: reply << fuzz::Wrapped(monitors); wellTyped = true; break;
    case 1: {
        QList<ShortLogicalMonitor> shortened;
        for (const LogicalMonitor& m : monitors)
            shortened.append({m});
        reply << fuzz::Wrapped(shortened);
        break;
    }
    case 2: {
        QList<fuzz::IntPair> pairs;
        for (const LogicalMonitor& m : monitors)
            pairs.append({m.x, m.y});
        reply << fuzz::Wrapped(pairs);
        break;
    }
    case 3: reply << fuzz::OtherValue(in); break;
    default: reply << fuzz::OtherStructure(in); break;
    }
    reply << QVariant::fromValue(QVariantMap{{QStringLiteral("layout-mode"), QVariant::fromValue(in.U32())}});
    reply << in.Text();
    reply = reply.mid(0, arguments);

    const auto received = fuzz::TheLoopback().RoundTrip(reply);
    if (!received)
        return 0;
    const portal::MonitorState state = portal::ReadMonitorState(*received);

    // TIVOREL_FUZZ_SHOW=1 says what the reader made of each input, to read seeds by.
    if (std::getenv("TIVOREL_FUZZ_SHOW"))
        std::fprintf(stderr, "refusal '%s', corner %d,%d\n", state.refusal.c_str(),
                     state.primaryCorner ? state.primaryCorner->x : 0, state.primaryCorner ? state.primaryCorner->y : 0);
    const std::string& refusal = state.refusal;
    if (state.primaryCorner.has_value() == !refusal.empty())
        fuzz::Fail("a corner and a refusal, or neither");
    if (!refusal.empty() && refusal != portal::NoLogicalMonitors && refusal != portal::LogicalMonitorsOfOtherType &&
        refusal != portal::NoPrimaryMonitor)
        fuzz::Fail("a refusal that is not one of the named ones");
    if (arguments < 3 && refusal != portal::NoLogicalMonitors)
        fuzz::Fail("no logical monitors, but not refused for them");
    if (arguments >= 3 && wellTyped) {
        if (state.primaryCorner != primary)
            fuzz::Fail("a well-typed answer's primary corner read wrong");
        if (!primary && refusal != portal::NoPrimaryMonitor)
            fuzz::Fail("no monitor is primary, but not refused for it");
    }
    return 0;
}
