// Where the primary monitor is, as mutter's display configuration tells in its
// answer to GetCurrentState. The answer comes from another process, so it is
// read without trusting its types.
#pragma once

#include "desktop/StreamSource.h"

#include <QVariantList>

#include <optional>
#include <string>

namespace portal {

inline constexpr const char* NoLogicalMonitors = "no list of logical monitors";
inline constexpr const char* LogicalMonitorsOfOtherType = "the logical monitors are not of the type mutter gives";
inline constexpr const char* NoPrimaryMonitor = "no monitor is primary";

struct MonitorState {
    std::optional<desktop::LogicalPoint> primaryCorner; // when found
    std::string refusal;                                // why not, otherwise
};

// Reads GetCurrentState's arguments: serial, monitors, logical monitors
// a(iiduba(ssss)a{sv}) (x, y, scale, transform, primary, the physical monitors
// shown, properties), properties. The corner is the first primary one's.
MonitorState ReadMonitorState(const QVariantList& arguments);

} // namespace portal
