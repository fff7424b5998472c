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

// A jump that cannot reach the real pointer moves nothing at all: on a Wayland
// desktop XWarpPointer would move only XWayland's idea of the pointer, and the
// readouts would show a place the pointer never reached.
void SayPointerNotMoved(session::PointerNotMoved why) {
    switch (why) {
    case session::PointerNotMoved::NotAllowed:
        std::fputs("tivorel: cannot move the pointer: moving it was not allowed in the screen sharing dialog "
                   "(\"Allow remote interaction\" was left unticked)\n",
                   stderr);
        ShowAfterThisEvent(
            "The pointer cannot be moved: moving it was not allowed in the screen sharing dialog "
            "(\"Allow remote interaction\" was left unticked).");
        return;
    case session::PointerNotMoved::X11Only:
        std::fputs(
            "tivorel: cannot move the pointer: without screen sharing the Wayland desktop does not let "
            "X11 programs move it\n",
            stderr);
        ShowAfterThisEvent("The pointer cannot be moved: without screen sharing the Wayland desktop does not "
                           "let X11 programs move it.");
        return;
    }
}

} // namespace

session::ScreenOptions ProgramScreenOptions(std::string& startNotice) {
    session::ScreenOptions options;
    // Each tick reads the magnifier's source around the pointer.
    options.keepReadyLeft = -SourceOffsetX;
    options.keepReadyTop = -SourceOffsetY;
    options.keepReadyWidth = SourceWidth;
    options.keepReadyHeight = SourceHeight;
    options.pointerSeen = [](int x, int y) { Application->PointerSeenAt(x, y); };
    options.screenWarning = [](const std::string& why) {
        std::fprintf(stderr, "tivorel: %s\n", why.c_str());
    };
    options.streamsRefused = [&startNotice](const std::string& why) {
        std::fprintf(stderr, "tivorel: cannot sample the whole Wayland desktop: %s\n", why.c_str());
        startNotice =
            "The whole screen cannot be sampled: " + why + ". Only windows of X11 programs can be sampled.";
    };
    // The program goes on with what X can see.
    options.sharingEnded = [] {
        std::fputs(
            "tivorel: the screen sharing session ended; only windows of X11 programs can be sampled now\n",
            stderr);
        ShowAfterThisEvent("Screen sharing has ended. Only windows of X11 programs can be sampled now.");
    };
    // Said inside the jump's key handler, whose stack a modal box would run on.
    options.pointerNotMoved = SayPointerNotMoved;
    // Every tick would fail again. The toolkit usually notices first and ends the
    // program with the same line. _Exit, because destructors would only talk to
    // the dead connection.
    options.displayLost = [](const std::string& display) {
        std::fprintf(stderr, "tivorel: lost the connection to the X server '%s'\n", display.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    };
    return options;
}

std::unique_ptr<session::SessionScreen>
OpenProgramScreen(const std::function<void(session::ScreenOptions&)>& adjust) {
    std::string notice;
    session::ScreenOptions options = ProgramScreenOptions(notice);
    if (adjust)
        adjust(options);

    std::string error;
    auto screen = session::SessionScreen::Open(std::move(options), error);
    if (!screen) {
        std::fprintf(stderr, "tivorel: %s\n", error.c_str());
        std::exit(1);
    }
    if (!notice.empty())
        Application->ShowErrorBox(notice);
    return screen;
}
