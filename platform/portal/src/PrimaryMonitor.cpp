#include "portal/PrimaryMonitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace portal {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.DisplayConfig");

// Mutter answers at once; a compositor that hangs must not hold up the start.
constexpr int ReplyMs = 5'000;

// GetCurrentState's logical monitors, a(iiduba(ssss)a{sv}): x, y, scale,
// transform, primary, the physical monitors shown, properties.
std::optional<desktop::LogicalPoint> PrimaryOf(const QDBusArgument& logicalMonitors) {
    std::optional<desktop::LogicalPoint> primary;
    if (logicalMonitors.currentType() != QDBusArgument::ArrayType)
        return primary;
    logicalMonitors.beginArray();
    while (!logicalMonitors.atEnd()) {
        int x = 0;
        int y = 0;
        double scale = 1;
        uint transform = 0;
        bool isPrimary = false;
        logicalMonitors.beginStructure();
        logicalMonitors >> x >> y >> scale >> transform >> isPrimary;
        // The rest of the entry is of no use here, but must be read past.
        while (!logicalMonitors.atEnd())
            (void)logicalMonitors.asVariant();
        logicalMonitors.endStructure();
        if (isPrimary && !primary)
            primary = desktop::LogicalPoint{x, y};
    }
    logicalMonitors.endArray();
    return primary;
}

} // namespace

std::optional<desktop::LogicalPoint> PrimaryMonitorCorner() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.interface();
    if (!bus.isConnected() || !names || !names->isServiceRegistered(Service).value())
        return std::nullopt;
    const QDBusMessage get =
        QDBusMessage::createMethodCall(Service, QStringLiteral("/org/gnome/Mutter/DisplayConfig"), Service,
                                       QStringLiteral("GetCurrentState"));
    // Waits in an event loop, as every call to the desktop does here.
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::BlockWithGui, ReplyMs);
    // serial, monitors, logical monitors, properties
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3 ||
        !reply.arguments().at(2).canConvert<QDBusArgument>())
        return std::nullopt;
    return PrimaryOf(reply.arguments().at(2).value<QDBusArgument>());
}

} // namespace portal
