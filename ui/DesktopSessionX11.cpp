#include "DesktopSession.h"

#include "X11Desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The screen and pointer come from a connection of our own, apart from the
// toolkit's, so that screen reads never queue behind window traffic.
class X11Session final : public DesktopSession {
public:
    explicit X11Session(std::unique_ptr<desktop::X11Desktop> screen) : screen_(std::move(screen)) {
        desktop::SetBackend(screen_.get());
    }
    ~X11Session() override { desktop::SetBackend(nullptr); }

private:
    std::unique_ptr<desktop::X11Desktop> screen_;
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::Open() {
    std::string error;
    auto screen = desktop::X11Desktop::Open(nullptr, error);
    if (!screen) {
        std::fprintf(stderr, "tivorel: %s\n", error.c_str());
        std::exit(1);
    }
    return std::make_unique<X11Session>(std::move(screen));
}
