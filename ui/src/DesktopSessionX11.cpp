#include "ui/DesktopSession.h"

#include "desktop/X11Desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The screen and pointer come from a connection of our own, apart from the
// toolkit's, so that screen reads never queue behind window traffic. The session
// stands between the sampler and that connection to notice when it is gone.
class X11Session final : public DesktopSession, public desktop::Backend {
  public:
    X11Session(std::unique_ptr<desktop::X11Desktop> screen, std::string display)
        : screen_(std::move(screen)), display_(std::move(display)) {
        desktop::SetBackend(this);
    }
    ~X11Session() override { desktop::SetBackend(nullptr); }

    HDC ScreenDC() override { return screen_->ScreenDC(); }
    bool CursorPos(POINT& point) override { return Checked(screen_->CursorPos(point)); }
    bool MoveCursor(int x, int y) override { return Checked(screen_->MoveCursor(x, y)); }

  private:
    // Without its server there is nothing left to sample, and every tick would fail
    // again. The toolkit usually notices first and ends the program with the same
    // line; this covers our connection going alone. _Exit, because destructors would
    // only talk to the dead connection.
    bool Checked(bool ok) const {
        if (!ok && screen_->ConnectionLost()) {
            std::fprintf(stderr, "tivorel: lost the connection to the X server '%s'\n", display_.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        return ok;
    }

    std::unique_ptr<desktop::X11Desktop> screen_;
    std::string display_;
};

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
    return std::make_unique<X11Session>(std::move(screen), display ? display : "");
}
