#include "ui/DesktopSession.h"

#include "WaylandScreen.h"
#include "desktop/X11Desktop.h"
#include "forms/Application.h"
#include "forms/Timer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The screen and pointer come from a connection of our own, apart from the
// toolkit's, so that screen reads never queue behind window traffic. The session
// stands between the sampler and that connection to notice when it is gone.
//
// On a Wayland desktop the portal's streams serve instead, for as long as their
// session lasts; the X connection stays, for the window and to fall back on.
// The sampler holds one device context for the whole run, so the session is the
// device behind it and forwards to whichever screen serves.
class LinuxSession final : public DesktopSession, public desktop::Backend, public softgdi::PixelDevice {
  public:
    LinuxSession(std::unique_ptr<desktop::X11Desktop> x11, std::string display, WaylandScreen wayland)
        : x11_(std::move(x11)), display_(std::move(display)), wayland_(std::move(wayland)) {
        desktop::SetBackend(this);
    }
    ~LinuxSession() override {
        desktop::SetBackend(nullptr);
        if (dc_)
            DeleteDC(dc_);
    }

    HDC ScreenDC() override {
        if (!dc_)
            dc_ = softgdi::CreateDeviceDC(this);
        return dc_;
    }

    bool CursorPos(POINT& point) override {
        if (Streams()) {
            if (!wayland_.desktop->CursorPos(point))
                return false;
            // X11 windows are not told when the pointer goes onto a Wayland
            // surface; the magnifier must still hear that it left.
            Application->PointerSeenAt(point.x, point.y);
            return true;
        }
        return Checked(x11_->CursorPos(point));
    }
    bool MoveCursor(int x, int y) override {
        if (Streams())
            return wayland_.desktop->MoveCursor(x, y);
        return Checked(x11_->MoveCursor(x, y));
    }

    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                  std::ptrdiff_t dstStride) override {
        return Screen().ReadRect(x, y, width, height, dst, dstStride);
    }
    int Dpi() const override { return x11_->Dpi(); }
    int Width() const override { return Screen().Width(); }
    int Height() const override { return Screen().Height(); }
    // Odd for the streams, even for X: a snapshot of one screen never names the
    // pixels of the other after a switch.
    std::uint64_t Snapshot(int x, int y, int width, int height) override {
        const std::uint64_t id = Screen().Snapshot(x, y, width, height);
        return id == 0 ? 0 : id * 2 + (Streams() ? 1 : 0);
    }

  private:
    // True while the streams serve. When their session ends (the user stopped
    // sharing), the program says so once and goes on with what X can see.
    bool Streams() {
        if (!wayland_.desktop)
            return false;
        if (!Ended())
            return true;
        std::fputs(
            "tivorel: the screen sharing session ended; only windows of X11 programs can be sampled now\n",
            stderr);
        wayland_ = {};
        SayAfterTick("Screen sharing has ended. Only windows of X11 programs can be sampled now.");
        return false;
    }
    bool Ended() const { return wayland_.desktop->SessionEnded() || wayland_.session->Closed(); }
    softgdi::PixelDevice& Screen() const {
        if (wayland_.desktop && !Ended())
            return *wayland_.desktop;
        return *x11_;
    }

    // The end is seen inside a tick, which a modal box must not interrupt: the
    // box's loop would run further ticks on top of this one's half-done work.
    // A timer of its own shows it from the event loop instead.
    static void SayAfterTick(std::string text) {
        auto* later = new TTimer(Application);
        later->OnTimer = [later, text = std::move(text)](TObject*) {
            later->SetEnabled(false);
            Application->ShowErrorBox(text);
        };
        later->SetInterval(1);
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

    std::unique_ptr<desktop::X11Desktop> x11_;
    std::string display_;
    WaylandScreen wayland_;
    HDC dc_ = nullptr;
};

// Asks the desktop portal for the whole screen; a refusal, or a desktop that
// cannot give it, is said once, on stderr and in one box, and the program goes
// on with what X can see.
WaylandScreen AskForWaylandScreen() {
    if (!WaylandSessionRunning())
        return {};
    std::string error;
    WaylandScreen screen = OpenWaylandScreen(error);
    if (!screen.desktop) {
        std::fprintf(stderr, "tivorel: cannot sample the whole Wayland desktop: %s\n", error.c_str());
        Application->ShowErrorBox("The whole screen cannot be sampled: " + error +
                                  ". Only windows of X11 programs can be sampled.");
    }
    return screen;
}

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::Open() {
    // Writing to a server that has gone raises SIGPIPE, which would end the program
    // without a word before either connection could report the loss.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    auto screen = desktop::X11Desktop::Open(nullptr, error);
    if (!screen) {
        std::fprintf(stderr, "tivorel: %s\n", error.c_str());
        std::exit(1);
    }
    if (!screen->Warning().empty())
        std::fprintf(stderr, "tivorel: %s\n", screen->Warning().c_str());
    const char* display = std::getenv("DISPLAY");
    return std::make_unique<LinuxSession>(std::move(screen), display ? display : "", AskForWaylandScreen());
}
