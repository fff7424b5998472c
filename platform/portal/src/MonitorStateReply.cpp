#include "portal/MonitorStateReply.h"

#include <QDBusArgument>

namespace portal {

MonitorState ReadMonitorState(const QVariantList& arguments) {
    MonitorState state;
    if (arguments.size() < 3 || !arguments.at(2).canConvert<QDBusArgument>()) {
        state.refusal = NoLogicalMonitors;
        return state;
    }
    const QDBusArgument logicalMonitors = arguments.at(2).value<QDBusArgument>();
    // QtDBus reads a value by the type asked for, not the type sent: a member
    // read past an entry's end aborts in libdbus. The entries must begin as
    // mutter's do; what follows is passed over whatever it is.
    if (logicalMonitors.currentType() != QDBusArgument::ArrayType ||
        !logicalMonitors.currentSignature().startsWith(QLatin1String("a(iidub"))) {
        state.refusal = LogicalMonitorsOfOtherType;
        return state;
    }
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
        if (isPrimary && !state.primaryCorner)
            state.primaryCorner = desktop::LogicalPoint{x, y};
    }
    logicalMonitors.endArray();
    if (!state.primaryCorner)
        state.refusal = NoPrimaryMonitor;
    return state;
}

} // namespace portal
