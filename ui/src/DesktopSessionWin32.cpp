#include "ui/DesktopSession.h"

// On Windows the screen and the pointer are the system's own (GetDC,
// GetCursorPos, SetCursorPos): there is nothing to open, and nothing can fail.
std::unique_ptr<DesktopSession> DesktopSession::Open() {
    return std::make_unique<DesktopSession>();
}
