#include "session/SessionScreen.h"

namespace session {

namespace {
class SystemScreen final : public SessionScreen {};
} // namespace

// On Windows the screen and the pointer are the system's own (GetDC,
// GetCursorPos, SetCursorPos): there is nothing to open, and nothing can fail.
std::unique_ptr<SessionScreen> SessionScreen::Open(ScreenOptions, std::string&, std::string&) {
    return std::make_unique<SystemScreen>();
}

} // namespace session
