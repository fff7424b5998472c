#include "session/SessionScreen.h"

#include "desktop/ScreenCopy.h"

namespace session {

namespace {
class SystemScreen final : public SessionScreen {};
} // namespace

// On Windows the screen and the pointer are the system's own: there is nothing
// to open, and nothing can fail. The screen copy learns which area each tick
// reads.
std::unique_ptr<SessionScreen> SessionScreen::Open(ScreenOptions options, std::string&, std::string&) {
    desktop::KeepReady(options.keepReadyLeft, options.keepReadyTop, options.keepReadyWidth,
                       options.keepReadyHeight);
    return std::make_unique<SystemScreen>();
}

} // namespace session
