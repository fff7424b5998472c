// The session's screen over a real X server, as the program opens it. Where X11
// is all the program can see of a Wayland desktop (the sharing was refused or
// has ended), XWarpPointer moves only XWayland's idea of the pointer, never the
// desktop's: the jump must move nothing there, and report so once. On an X11
// desktop it moves the pointer as ever. The session words nothing itself: the
// program does. Run under tools/xvfb-run-test.sh.
#include "desktop/Desktop.h"
#include "session/SessionScreen.h"
#include "support/RootWindow.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The user's view of the pointer, over a connection apart from the program's.
class Hand {
  public:
    Hand() : connection_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(connection_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Hand() { xcb_disconnect(connection_); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;
    bool Ok() const { return root_ != 0; }
    void Warp(int x, int y) { testsupport::WarpPointer(connection_, root_, x, y); }
    std::optional<std::pair<int, int>> Pointer() {
        const auto at = testsupport::PointerOnRoot(connection_, root_);
        return at ? std::optional(std::pair(at->x, at->y)) : std::nullopt;
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

TEST(LinuxSessionScreen, JumpsOnAnX11DesktopAndOnAWaylandOneWithoutSharingReportsOnceItCannot) {
    const struct {
        const char* name;
        bool wayland;
    } cases[] = {{"X11 desktop", false}, {"Wayland desktop, X11 only", true}};
    Hand hand;
    ASSERT_TRUE(hand.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wayland) {
            // A session bus that is not there: the portal cannot be asked, as
            // when the user refuses to share.
            setenv("XDG_SESSION_TYPE", "wayland", 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tivorel-test-bus", 1);
        } else {
            unsetenv("XDG_SESSION_TYPE");
            unsetenv("WAYLAND_DISPLAY");
        }
        std::vector<session::PointerNotMoved> told;
        std::vector<std::string> refusals;
        session::ScreenOptions options;
        options.pointerNotMoved = [&](session::PointerNotMoved why) { told.push_back(why); };
        options.streamsRefused = [&](const std::string& why) { refusals.push_back(why); };
        std::string error;
        testing::internal::CaptureStderr();
        const auto screen = session::SessionScreen::Open(options, error);
        const std::string saidAtOpen = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(screen) << error;
        EXPECT_EQ(refusals.size(), c.wayland ? 1u : 0u);
        for (const std::string& why : refusals)
            EXPECT_FALSE(why.empty()) << "a refusal comes with the portal's reason";
        EXPECT_EQ(saidAtOpen.find("tivorel"), std::string::npos) << saidAtOpen;

        hand.Warp(200, 100);
        testing::internal::CaptureStderr();
        const bool moved = desktop::SetCursorPos(30, 40);
        const auto first = hand.Pointer();
        const bool movedAgain = desktop::SetCursorPos(50, 60);
        const auto second = hand.Pointer();
        const std::string said = testing::internal::GetCapturedStderr();
        POINT seen{};
        ASSERT_TRUE(desktop::GetCursorPos(&seen));

        if (!c.wayland) {
            EXPECT_TRUE(moved && movedAgain);
            EXPECT_EQ(first, std::pair(30, 40));
            EXPECT_EQ(second, std::pair(50, 60));
            EXPECT_EQ(said, "");
            EXPECT_TRUE(told.empty());
            continue;
        }
        EXPECT_FALSE(moved || movedAgain);
        EXPECT_EQ(first, std::pair(200, 100)) << "X's pointer moved where the desktop's would not";
        EXPECT_EQ(second, std::pair(200, 100));
        EXPECT_EQ(seen.x, 200);
        EXPECT_EQ(seen.y, 100);
        EXPECT_EQ(said, "");
        EXPECT_EQ(told, std::vector{session::PointerNotMoved::X11Only})
            << "the reason is reported once, not at every jump";
    }
}

} // namespace
