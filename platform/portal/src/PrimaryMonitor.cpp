#include "portal/PrimaryMonitor.h"

#include "portal/MonitorStateReply.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace portal {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.DisplayConfig");

// Mutter answers at once; a compositor that hangs must not hold up the start.
constexpr int ReplyMs = 5'000;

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
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return ReadMonitorState(reply.arguments()).primaryCorner;
}

} // namespace portal
