#include "session/SessionScreen.h"

#include "WaylandStreams.h"
#include "desktop/Desktop.h"
#include "desktop/X11Screen.h"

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
        DropStreamsOnceEnded();
        if (StreamsServe()) {
            if (!wayland_.screen->CursorPos(point))
                return false;
            if (options_.pointerSeen)
                options_.pointerSeen(point.x, point.y);
            return true;
        }
        return Checked(x11_->CursorPos(point));
    }
    bool MoveCursor(int x, int y) override {
        DropStreamsOnceEnded();
        if (StreamsServe()) {
            if (!wayland_.session->PointerGranted())
                return NotMoved(notAllowedReported_, PointerNotMoved::NotAllowed);
            return wayland_.screen->MoveCursor(x, y);
        }
        if (waylandDesktop_)
            return NotMoved(x11OnlyReported_, PointerNotMoved::X11Only);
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
    // When the streams' session has ended (the user stopped sharing), lets them
    // go and reports it, once; X serves from then on, with what it can see.
    void DropStreamsOnceEnded() {
        if (!wayland_.screen || !Ended())
            return;
        wayland_ = {};
        if (options_.sharingEnded)
            options_.sharingEnded();
    }
    bool StreamsServe() const { return wayland_.screen != nullptr; }
    bool Ended() const { return wayland_.screen->SessionEnded() || wayland_.session->Closed(); }
    desktop::Screen& Serving() const {
        if (wayland_.screen && !Ended())
            return *wayland_.screen;
        return *x11_;
    }

    // A jump that cannot reach the real pointer moves nothing at all: on a
    // Wayland desktop XWarpPointer would move only XWayland's idea of the
    // pointer, and the readouts would show a place the pointer never reached.
    // The reason is reported once; it stays for every later jump.
    bool NotMoved(bool& reported, PointerNotMoved why) {
        if (reported)
            return false;
        reported = true;
        if (options_.pointerNotMoved)
            options_.pointerNotMoved(why);
        return false;
    }

    // Without its server there is nothing left to sample. The toolkit usually
    // notices first; this covers our connection going alone.
    bool Checked(bool ok) {
        if (!ok && !lostReported_ && x11_->ConnectionLost()) {
            lostReported_ = true;
            if (options_.displayLost)
                options_.displayLost(display_);
        }
        return ok;
    }

    std::unique_ptr<desktop::X11Screen> x11_;
    std::string display_;
    WaylandStreams wayland_;
    ScreenOptions options_;
    // Where X11 reaches only XWayland's pointer, not the desktop's.
    const bool waylandDesktop_ = WaylandSessionRunning();
    bool notAllowedReported_ = false;
    bool x11OnlyReported_ = false;
    bool lostReported_ = false;
};

// Asks the desktop portal for the whole screen; a refusal, or a desktop that
// cannot give it, is reported.
WaylandStreams AskForWaylandStreams(const ScreenOptions& options) {
    if (!WaylandSessionRunning())
        return {};
    std::string error;
    WaylandStreams streams = OpenWaylandStreams(error);
    if (!streams.screen && options.streamsRefused)
        options.streamsRefused(error);
    return streams;
}

} // namespace

std::unique_ptr<SessionScreen> SessionScreen::Open(ScreenOptions options, std::string& error) {
    auto x11 = desktop::X11Screen::Open(nullptr, error);
    if (!x11)
        return nullptr;
    if (!x11->Warning().empty() && options.screenWarning)
        options.screenWarning(x11->Warning());
    const char* display = std::getenv("DISPLAY");
    WaylandStreams wayland = AskForWaylandStreams(options);
    return std::make_unique<LinuxScreen>(std::move(x11), display ? display : "", std::move(wayland),
                                         std::move(options));
}

} // namespace session
