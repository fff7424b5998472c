#include "ui/ProgramScreen.h"

#include "core/MagnifierGeometry.h"
#include "forms/Application.h"
#include "forms/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the screen says inside a tick is shown from the event loop: a modal box's
// loop would run further ticks on top of the half-done one.
void ShowAfterThisEvent(std::string text) {
    auto* later = new TTimer(Application);
    later->OnTimer = [later, text = std::move(text)](TObject*) {
        later->SetEnabled(false);
        Application->ShowErrorBox(text);
    };
    later->SetInterval(1);
}

} // namespace

std::unique_ptr<session::SessionScreen>
OpenProgramScreen(const std::function<void(session::ScreenOptions&)>& adjust) {
    session::ScreenOptions options;
    // Each tick reads the magnifier's source around the pointer.
    options.keepReadyLeft = -SourceOffsetX;
    options.keepReadyTop = -SourceOffsetY;
    options.keepReadyWidth = SourceWidth;
    options.keepReadyHeight = SourceHeight;
    options.pointerSeen = [](int x, int y) { Application->PointerSeenAt(x, y); };
    options.sharingEnded = [](const std::string& text) { ShowAfterThisEvent(text); };
    // Said inside the jump's key handler, whose stack a modal box would run on.
    options.pointerNotMoved = [](const std::string& text) { ShowAfterThisEvent(text); };

    if (adjust)
        adjust(options);

    std::string error;
    std::string notice;
    auto screen = session::SessionScreen::Open(std::move(options), error, notice);
    if (!screen) {
        std::fprintf(stderr, "tivorel: %s\n", error.c_str());
        std::exit(1);
    }
    if (!notice.empty())
        Application->ShowErrorBox(notice);
    return screen;
}
