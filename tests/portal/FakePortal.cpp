/*
 * Plays the desktop portal and GNOME's display configuration on the session bus, so that a client
 * can be run against answers set by a test. Both classes are virtual objects: calls to their paths
 * arrive in handleMessage, which picks a branch by the member's name and sends the reply itself.
 * The portal's session calls go on to Respond, which replies with a request path and emits the
 * Response signal from the event loop afterwards, so the thread must run one. The structs at the
 * top give nested values their D-Bus signatures, and the constructors register them before the
 * objects go on the bus.
 */
#include "FakePortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QTimer>

#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's (ii) and (ua{sv}), which QVariant cannot marshal by itself.
struct IntPair {
    int first = 0;
    int second = 0;
};
struct StreamEntry {
    uint node = 0;
    QVariantMap properties;
};
// GetCurrentState's (ssss) and (iiduba(ssss)a{sv}).
struct MonitorSpec {
    QString connector, vendor, product, serial;
};
struct LogicalMonitorEntry {
    int x = 0;
    int y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<MonitorSpec> monitors;
    QVariantMap properties;
};

// Qt works out a type's D-Bus signature by running this operator on a default value, so the two
// ints between begin and end are what make it (ii).
QDBusArgument& operator<<(QDBusArgument& out, const IntPair& pair) {
    out.beginStructure();
    out << pair.first << pair.second;
    out.endStructure();
    return out;
}
// Nothing here reads these types back, but qDBusRegisterMetaType needs both operators. The fields
// must come in the order in which the writer puts them.
const QDBusArgument& operator>>(const QDBusArgument& in, IntPair& pair) {
    in.beginStructure();
    in >> pair.first >> pair.second;
    in.endStructure();
    return in;
}
// The values in the map travel as variants, so a type put there, such as IntPair, has to be
// registered as well.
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

QDBusArgument& operator<<(QDBusArgument& out, const MonitorSpec& spec) {
    out.beginStructure();
    out << spec.connector << spec.vendor << spec.product << spec.serial;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MonitorSpec& spec) {
    in.beginStructure();
    in >> spec.connector >> spec.vendor >> spec.product >> spec.serial;
    in.endStructure();
    return in;
}
// The order of streaming, not that of the fields in the struct, fixes the signature. The monitors
// go out as an array of MonitorSpec, whose own operator is used for each element.
QDBusArgument& operator<<(QDBusArgument& out, const LogicalMonitorEntry& entry) {
    out.beginStructure();
    out << entry.x << entry.y << entry.scale << entry.transform << entry.primary << entry.monitors
        << entry.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, LogicalMonitorEntry& entry) {
    in.beginStructure();
    in >> entry.x >> entry.y >> entry.scale >> entry.transform >> entry.primary >> entry.monitors >>
        entry.properties;
    in.endStructure();
    return in;
}

const QString DisplayConfigService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString DisplayConfigPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the namespace
// above. Without it the types could not be put into a QVariant.
Q_DECLARE_METATYPE(IntPair)
Q_DECLARE_METATYPE(StreamEntry)
Q_DECLARE_METATYPE(MonitorSpec)
Q_DECLARE_METATYPE(LogicalMonitorEntry)

FakePortal::FakePortal()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))) {
    qDBusRegisterMetaType<IntPair>();
    qDBusRegisterMetaType<StreamEntry>();
    qDBusRegisterMetaType<QList<StreamEntry>>();
    // The read end gives OpenPipeWireRemote a real descriptor to hand out, though no PipeWire
    // speaks on it. If pipe fails, both ends are -1 and the destructor skips them.
    if (pipe(pipe_) != 0)
        pipe_[0] = pipe_[1] = -1;
    // SubPath brings calls on every path below this one here too, such as Close on a session,
    // since sessions and requests are never registered as objects of their own. The name is
    // claimed last, so whoever sees it finds the object in place.
    bus_.registerVirtualObject(DesktopPath, this, QDBusConnection::SubPath);
    bus_.registerService(Service);
}

// Takes the constructor's steps back in reverse. The connection's name is fixed and connectToBus
// returns an existing connection of that name, so two portals alive at once in a process would
// share one.
FakePortal::~FakePortal() {
    bus_.unregisterService(Service);
    bus_.unregisterObject(DesktopPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    for (int fd : pipe_)
        if (fd >= 0)
            close(fd);
}

// Nothing is described to callers that introspect; dispatch does not depend on it.
QString FakePortal::introspect(const QString&) const {
    return {};
}

// The answer comes after the call's reply, as from a portal that shows a dialog.
void FakePortal::Respond(const QDBusMessage& call, const QVariantMap& options, uint code,
                         const QVariantMap& results) {
    // The path follows from the caller's unique name and its token, so a client can subscribe to
    // it before it calls: ":1.42" with the token "t1" gives /request/1_42/t1 below the desktop
    // path.
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = DesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                         options.value(QStringLiteral("handle_token")).toString();
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    // Even a delay of zero waits for the event loop, so the reply is sent first. The values are
    // captured by copy because the call is over by then, and the context object cancels the timer
    // if the portal goes first.
    QTimer::singleShot(0, this, [this, path, code, results] {
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus_.send(response);
    });
}

// Needs a CreateSession before it, which fills in sessionHandle; after several, the latest session
// is the one closed.
void FakePortal::EndSession() {
    QDBusMessage signal = QDBusMessage::createSignal(
        sessionHandle, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    signal << QVariantMap{};
    bus_.send(signal);
}

// True means that a reply has been sent here; false leaves it to QtDBus to answer with an error.
// Except for property reads, only the member's name is looked at, not the interface or the path.
bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        member == QLatin1String("Get")) {
        const QString interface = args.value(0).toString();
        const QString name = args.value(1).toString();
        uint value = 0;
        // With hasRemoteDesktop off, this read falls through to the error below, as if the portal
        // lacked the interface, while ScreenCast still answers. An unknown property gets the same
        // error.
        if (interface.endsWith(QLatin1String("RemoteDesktop")) && hasRemoteDesktop &&
            name == QLatin1String("AvailableDeviceTypes"))
            value = deviceTypes;
        else if (interface.endsWith(QLatin1String("ScreenCast")) &&
                 name == QLatin1String("AvailableSourceTypes"))
            value = sourceTypes;
        else if (interface.endsWith(QLatin1String("ScreenCast")) &&
                 name == QLatin1String("AvailableCursorModes"))
            value = cursorModes;
        else {
            bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                               QStringLiteral("No such interface ") + interface));
            return true;
        }
        // Get returns a variant, so the number is wrapped; a bare uint would change the reply's
        // signature.
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
    // Sessions and requests are both closed by this name; the recorded path tells which it was.
    if (member == QLatin1String("Close")) {
        closed.push_back(message.path());
        bus_.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("CreateSession")) {
        // The options are the first argument here, the second after the session handle in the
        // Select calls, and the third in Start, which also takes a parent window. They arrive
        // still marshalled, hence qdbus_cast.
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        requests.emplace_back(member, options);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        sessionHandle = DesktopPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                        options.value(QStringLiteral("session_handle_token")).toString();
        Respond(message, options, 0, {{QStringLiteral("session_handle"), sessionHandle}});
        return true;
    }
    if (member == QLatin1String("SelectDevices") || member == QLatin1String("SelectSources")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
        requests.emplace_back(member, options);
        Respond(message, options, 0, {});
        return true;
    }
    if (member == QLatin1String("Start")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2));
        requests.emplace_back(member, options);
        QList<StreamEntry> list;
        // The default streams give node 44 the size (1024, 768) at (0, 0) and node 45 the size
        // (800, 600) at (1024, 0).
        for (const FakeStream& s : streams) {
            StreamEntry entry{s.node,
                              {{QStringLiteral("size"), QVariant::fromValue(IntPair{s.width, s.height})},
                               {QStringLiteral("source_type"), QVariant::fromValue(1u)}}};
            // The key is left out altogether, not set to zero, so the client has to cope without
            // it.
            if (streamPositions)
                entry.properties.insert(QStringLiteral("position"), QVariant::fromValue(IntPair{s.x, s.y}));
            list.append(entry);
        }
        // Devices and streams are filled in whatever startResponse is, so a client must go by the
        // code and not by their presence.
        Respond(message, options, startResponse,
                {{QStringLiteral("devices"), QVariant::fromValue(grantedDevices)},
                 {QStringLiteral("streams"), QVariant::fromValue(list)}});
        return true;
    }
    if (member == QLatin1String("OpenPipeWireRemote")) {
        // QDBusUnixFileDescriptor duplicates the descriptor, so pipe_[0] stays open here for
        // further calls and is closed in the destructor.
        bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(pipe_[0]))));
        return true;
    }
    if (member == QLatin1String("NotifyPointerMotionAbsolute")) {
        // Argument 1, the options, is passed over. The move is recorded before the refusal is
        // decided.
        moves.push_back({qvariant_cast<QDBusObjectPath>(args.value(0)).path(), args.value(2).toUInt(),
                         args.value(3).toDouble(), args.value(4).toDouble()});
        if (refuseMoves)
            bus_.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                QStringLiteral("Session doesn't have access to a device of type: pointer")));
        else
            bus_.send(message.createReply());
        return true;
    }
    return false;
}

FakeDisplayConfig::FakeDisplayConfig(std::vector<FakeLogicalMonitor> logicalMonitors)
    : logicalMonitors_(std::move(logicalMonitors)),
      bus_(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-display-config"))) {
    // MonitorSpec comes first: marshalling a LogicalMonitorEntry opens an array of it, and Qt must
    // already know the element's signature.
    qDBusRegisterMetaType<MonitorSpec>();
    qDBusRegisterMetaType<QList<MonitorSpec>>();
    qDBusRegisterMetaType<LogicalMonitorEntry>();
    qDBusRegisterMetaType<QList<LogicalMonitorEntry>>();
    bus_.registerVirtualObject(DisplayConfigPath, this);
    bus_.registerService(DisplayConfigService);
}

FakeDisplayConfig::~FakeDisplayConfig() {
    bus_.unregisterService(DisplayConfigService);
    bus_.unregisterObject(DisplayConfigPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-display-config"));
}

QString FakeDisplayConfig::introspect(const QString&) const {
    return {};
}

bool FakeDisplayConfig::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.member() != QLatin1String("GetCurrentState"))
        return false;
    QList<LogicalMonitorEntry> logical;
    int connector = 0;
    for (const FakeLogicalMonitor& m : logicalMonitors_) {
        // Scale and transform keep their defaults, 1 and 0.
        LogicalMonitorEntry entry;
        entry.x = m.x;
        entry.y = m.y;
        entry.primary = m.primary;
        // Each logical monitor gets one physical monitor, numbered in order: Meta-0, then Meta-1.
        entry.monitors = {MonitorSpec{QStringLiteral("Meta-%1").arg(connector++),
                                      QStringLiteral("MetaVendor"), QStringLiteral("MetaVirtualMonitor"),
                                      QStringLiteral("0x00")}};
        entry.properties = {{QStringLiteral("presentation"), false}};
        logical.append(entry);
    }
    // The physical monitors and the properties are passed over by the program,
    // so they stand here only for their place in the answer.
    QDBusMessage reply = message.createReply();
    reply << 1u << QVariant::fromValue(QList<MonitorSpec>{}) << QVariant::fromValue(logical)
          << QVariantMap{{QStringLiteral("layout-mode"), QVariant::fromValue(2u)}};
    bus_.send(reply);
    return true;
}
