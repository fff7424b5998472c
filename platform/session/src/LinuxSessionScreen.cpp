#include "session/SessionScreen.h"

#include "WaylandStreams.h"
#include "desktop/Desktop.h"
#include "desktop/X11Screen.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace session {

namespace {

// The screen and pointer come from a connection of our own, apart from the
// toolkit's, so that screen reads never queue behind window traffic.
//
// On a Wayland desktop the portal's streams serve instead, for as long as their
// session lasts; the X connection stays, for the window and to fall back on.
// The sampler holds one device context for the whole run, over this screen,
// which forwards to whichever of the two serves.
class LinuxScreen final : public SessionScreen, public desktop::Screen {
  public:
    LinuxScreen(std::unique_ptr<desktop::X11Screen> x11, std::string display, WaylandStreams wayland,
                ScreenOptions options)
        : x11_(std::move(x11)), display_(std::move(display)), wayland_(std::move(wayland)),
          options_(std::move(options)) {
        KeepReady(options_.keepReadyLeft, options_.keepReadyTop, options_.keepReadyWidth,
                  options_.keepReadyHeight);
        desktop::SetScreen(this);
    }
    ~LinuxScreen() override { desktop::SetScreen(nullptr); }

    bool CursorPos(POINT& point) override {
        if (Streams()) {
            if (!wayland_.screen->CursorPos(point))
                return false;
            if (options_.pointerSeen)
                options_.pointerSeen(point.x, point.y);
            return true;
        }
        return Checked(x11_->CursorPos(point));
    }
    bool MoveCursor(int x, int y) override {
        if (Streams()) {
            if (!wayland_.session->PointerGranted())
                return NotMoved(notAllowedSaid_, NotAllowedLine, NotAllowedText);
            return wayland_.screen->MoveCursor(x, y);
        }
        if (waylandDesktop_)
            return NotMoved(x11OnlySaid_, X11OnlyLine, X11OnlyText);
        return Checked(x11_->MoveCursor(x, y));
    }

    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override {
        return Serving().ReadRect(x, y, width, height, dst, dstStride);
    }
    std::uint64_t Snapshot(int x, int y, int width, int height) override {
        return Serving().Snapshot(x, y, width, height);
    }
    int Width() const override { return Serving().Width(); }
    int Height() const override { return Serving().Height(); }
    // The desktop's setting, which the X server carries in either case.
    int Dpi() const override { return x11_->Dpi(); }
    void KeepReady(int left, int top, int width, int height) override {
        x11_->KeepReady(left, top, width, height);
        if (wayland_.screen)
            wayland_.screen->KeepReady(left, top, width, height);
    }

  private:
    // True while the streams serve. When their session ends (the user stopped
    // sharing), the program says so once and goes on with what X can see.
    bool Streams() {
        if (!wayland_.screen)
            return false;
        if (!Ended())
            return true;
        std::fputs(
            "tivorel: the screen sharing session ended; only windows of X11 programs can be sampled now\n",
            stderr);
        wayland_ = {};
        if (options_.sharingEnded)
            options_.sharingEnded("Screen sharing has ended. Only windows of X11 programs can be sampled now.");
        return false;
    }
    bool Ended() const { return wayland_.screen->SessionEnded() || wayland_.session->Closed(); }
    desktop::Screen& Serving() const {
        if (wayland_.screen && !Ended())
            return *wayland_.screen;
        return *x11_;
    }

    // A jump that cannot reach the real pointer moves nothing at all: on a
    // Wayland desktop XWarpPointer would move only XWayland's idea of the
    // pointer, and the readouts would show a place the pointer never reached.
    // Why is said once; the reason stays for every later jump.
    static constexpr const char* NotAllowedLine =
        "tivorel: cannot move the pointer: moving it was not allowed in the screen sharing dialog "
        "(\"Allow remote interaction\" was left unticked)\n";
    static constexpr const char* NotAllowedText =
        "The pointer cannot be moved: moving it was not allowed in the screen sharing dialog "
        "(\"Allow remote interaction\" was left unticked).";
    static constexpr const char* X11OnlyLine =
        "tivorel: cannot move the pointer: without screen sharing the Wayland desktop does not let X11 "
        "programs move it\n";
    static constexpr const char* X11OnlyText =
        "The pointer cannot be moved: without screen sharing the Wayland desktop does not let X11 programs "
        "move it.";
    bool NotMoved(bool& said, const char* line, const char* text) {
        if (said)
            return false;
        said = true;
        std::fputs(line, stderr);
        if (options_.pointerNotMoved)
            options_.pointerNotMoved(text);
        return false;
    }

    // Without its server there is nothing left to sample, and every tick would fail
    // again. The toolkit usually notices first and ends the program with the same
    // line; this covers our connection going alone. _Exit, because destructors would
    // only talk to the dead connection.
    bool Checked(bool ok) const {
        if (!ok && x11_->ConnectionLost()) {
            std::fprintf(stderr, "tivorel: lost the connection to the X server '%s'\n", display_.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        return ok;
    }

    std::unique_ptr<desktop::X11Screen> x11_;
    std::string display_;
    WaylandStreams wayland_;
    ScreenOptions options_;
    // Where X11 reaches only XWayland's pointer, not the desktop's.
    const bool waylandDesktop_ = WaylandSessionRunning();
    bool notAllowedSaid_ = false;
    bool x11OnlySaid_ = false;
};

// Asks the desktop portal for the whole screen; a refusal, or a desktop that
// cannot give it, is said once on stderr, and in the notice for the user.
WaylandStreams AskForWaylandStreams(std::string& notice) {
    if (!WaylandSessionRunning())
        return {};
    std::string error;
    WaylandStreams streams = OpenWaylandStreams(error);
    if (!streams.screen) {
        std::fprintf(stderr, "tivorel: cannot sample the whole Wayland desktop: %s\n", error.c_str());
        notice = "The whole screen cannot be sampled: " + error + ". Only windows of X11 programs can be sampled.";
    }
    return streams;
}

} // namespace

std::unique_ptr<SessionScreen> SessionScreen::Open(ScreenOptions options, std::string& error,
                                                   std::string& notice) {
    // Writing to a server that has gone raises SIGPIPE, which would end the program
    // without a word before either connection could report the loss.
    std::signal(SIGPIPE, SIG_IGN);
    auto x11 = desktop::X11Screen::Open(nullptr, error);
    if (!x11)
        return nullptr;
    if (!x11->Warning().empty())
        std::fprintf(stderr, "tivorel: %s\n", x11->Warning().c_str());
    const char* display = std::getenv("DISPLAY");
    WaylandStreams wayland = AskForWaylandStreams(notice);
    return std::make_unique<LinuxScreen>(std::move(x11), display ? display : "", std::move(wayland),
                                         std::move(options));
}

} // namespace session
