// Which monitor is primary is the desktop's own setting: the portal's streams
// do not say. GNOME tells it through mutter's display configuration; elsewhere
// nothing is known, and the caller keeps the logical origin.
//
// Needs a running Qt application (QtDBus).
#pragma once

#include "desktop/StreamSource.h"

#include <optional>

namespace portal {

// The primary monitor's top-left corner in the compositor's logical
// coordinates, the ones the portal places its streams in.
std::optional<desktop::LogicalPoint> PrimaryMonitorCorner();

} // namespace portal
