// The program under a real window manager, which reads its hints and acts on
// them, and under a compositor, which stands between the windows and the screen.
//   Xfwm4*   1280x1024x24, xfwm4 (its compositor off)
//   Picom*   1280x1024x24, xfwm4 and picom
#include "E2eSupport.h"

#include <algorithm>
#include <functional>
#include <sys/wait.h>

namespace e2e {
namespace {

// Frame thicknesses as the window manager publishes them.
struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// xfwm4 runs first, as in a session, and the program starts under it.
class Xfwm4 : public ProgramTest {
  protected:
    void BeforeStart() override { ASSERT_TRUE(wm.Start(StartBound)); }

    void SetUp() override {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        // Managed means framed, with the frame's extents published and the client
        // where they say it is inside the frame.
        const bool framed = WaitFor(StartBound, [&] { return Framed(); });
        ASSERT_TRUE(framed) << "xfwm4 did not frame the window within " << StartBound.count() << " ms; "
                            << wm.Log();
        geometry = *x.WindowGeometry(window);
    }

    void TearDown() override {
        // Had it gone, what the test saw was no longer xfwm4's doing.
        EXPECT_TRUE(wm.Running()) << "xfwm4 ended during the test; " << wm.Log();
        ProgramTest::TearDown();
    }

    std::optional<Extents> FrameExtents() {
        const auto property = x.GetProperty(window, x.Atom("_NET_FRAME_EXTENTS"));
        if (!property || property->Cardinals().size() != 4)
            return std::nullopt;
        const std::vector<std::uint32_t> v = property->Cardinals();
        return Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                       static_cast<int>(v[3])};
    }

    XClient::Geometry FrameGeometry() {
        return x.WindowGeometry(x.TopLevel(window)).value_or(XClient::Geometry{-1, -1, -1, -1});
    }

    bool Framed() {
        const xcb_window_t frame = x.TopLevel(window);
        const auto extents = FrameExtents();
        const auto outer = x.WindowGeometry(frame);
        const auto client = x.WindowGeometry(window);
        return frame != window && extents && outer && client && client->x == outer->x + extents->left &&
               client->y == outer->y + extents->top &&
               outer->width == client->width + extents->left + extents->right &&
               outer->height == client->height + extents->top + extents->bottom;
    }

    bool HasState(xcb_window_t w, const char* state) {
        const auto property = x.GetProperty(w, x.Atom("_NET_WM_STATE"));
        const std::vector<std::uint32_t> atoms =
            property ? property->Cardinals() : std::vector<std::uint32_t>{};
        return std::find(atoms.begin(), atoms.end(), x.Atom(state)) != atoms.end();
    }

    WindowManager wm{x};
};

TEST_F(Xfwm4, TheFrameOffersCloseAndMoveButNeitherMinimiseNorMaximiseNorResize) {
    const xcb_atom_t allowedAtom = x.Atom("_NET_WM_ALLOWED_ACTIONS");
    std::optional<XClient::Property> allowed;
    WaitFor(UpdateBound, [&] { return (allowed = x.GetProperty(window, allowedAtom)).has_value(); });
    ASSERT_TRUE(allowed) << "xfwm4 put no _NET_WM_ALLOWED_ACTIONS on the window";
    const std::vector<std::uint32_t> actions = allowed->Cardinals();
    struct Case {
        const char* action;
        bool offered;
    };
    const Case cases[] = {
        {"_NET_WM_ACTION_CLOSE", true},          {"_NET_WM_ACTION_MOVE", true},
        {"_NET_WM_ACTION_MINIMIZE", false},      {"_NET_WM_ACTION_MAXIMIZE_HORZ", false},
        {"_NET_WM_ACTION_MAXIMIZE_VERT", false}, {"_NET_WM_ACTION_RESIZE", false},
    };
    for (const Case& c : cases) {
        const bool offered = std::find(actions.begin(), actions.end(), x.Atom(c.action)) != actions.end();
        EXPECT_EQ(offered, c.offered) << c.action << (offered ? " is offered" : " is not offered");
    }
}

// Forms place a window by its frame: Left = Top = 0 puts the frame, not the
// client area, at the primary monitor's top-left.
TEST_F(Xfwm4, TheFrameIsAtTheScreensTopLeftAndStaysThere) {
    const auto extents = FrameExtents();
    ASSERT_TRUE(extents);
    const auto check = [&](const char* when) {
        const XClient::Geometry frame = FrameGeometry();
        EXPECT_EQ(frame.x, 0) << when;
        EXPECT_EQ(frame.y, 0) << when;
        EXPECT_EQ(geometry.x, extents->left) << when << ": the client area is not just inside the frame";
        EXPECT_EQ(geometry.y, extents->top) << when << ": the client area is not just inside the frame";
    };
    check("once framed");
    // xfwm4 pulls a frame that would start above or left of the screen back onto
    // it, so the place alone does not show how it was asked for: north-west gravity
    // (given, or the default) is what makes the position the frame's for any window
    // manager.
    const auto hints = x.GetProperty(window, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(hints && hints->Cardinals().size() >= 18) << "no full WM_NORMAL_HINTS";
    constexpr std::uint32_t GravityGiven = 1u << 9;
    const std::vector<std::uint32_t> h = hints->Cardinals();
    EXPECT_TRUE(!(h[0] & GravityGiven) || h[17] == XCB_GRAVITY_NORTH_WEST)
        << "window gravity " << h[17] << ": the position is not the frame's";
    // A program that moved the window again once it knew the frame would have done
    // so by now: it has drawn frames for a new pointer position since.
    ExpectFrameFor(
        1003, 301, [&] { return PatternEnlargement(1003, 301); }, "after framing");
    geometry = *x.WindowGeometry(window);
    check("later");
}

TEST_F(Xfwm4, RefusesToResizeTheWindow) {
    // Each request also moves the window, which xfwm4 does allow: once the frame
    // has moved, xfwm4 has dealt with the size in the same request.
    struct Case {
        const char* how;
        int x, y;
        std::function<void(int, int)> ask;
    };
    const Case cases[] = {
        {"_NET_MOVERESIZE_WINDOW, as a pager sends it", 200, 150,
         [&](int left, int top) {
             // The window's own gravity; x, y, width and height given; from a pager.
             const std::uint32_t flags = 0u | 0xFu << 8 | 2u << 12;
             x.SendToRoot(
                 window, "_NET_MOVERESIZE_WINDOW",
                 {flags, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 600, 400});
         }},
        {"ConfigureWindow of the client, as xdotool windowsize/windowmove send it", 400, 300,
         [&](int left, int top) { x.Configure(window, left, top, 600, 400); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const XClient::Geometry before = FrameGeometry();
        c.ask(c.x, c.y);
        XClient::Geometry frame;
        const bool moved = WaitFor(UpdateBound, [&] {
            frame = FrameGeometry();
            return frame.x != before.x || frame.y != before.y;
        });
        ASSERT_TRUE(moved) << "xfwm4 did not act on the request within " << UpdateBound.count()
                           << " ms: the frame stays at " << frame.x << "," << frame.y;
        const auto client = x.WindowGeometry(window);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->width, ClientWidth) << "frame moved to " << frame.x << "," << frame.y;
        EXPECT_EQ(client->height, ClientHeight) << "frame moved to " << frame.x << "," << frame.y;
        EXPECT_EQ(frame.width, before.width);
        EXPECT_EQ(frame.height, before.height);
    }
}

TEST_F(Xfwm4, StaysAboveAFocusedWindowRaisedAfterIt) {
    // In neither the pattern (its y would be 3840) nor the program's window.
    constexpr Rgb OtherColour = 0xFF00FF;
    const xcb_window_t other = x.CreateWindow(150, 100, 400, 300, OtherColour, "Other");
    ASSERT_TRUE(WaitFor(UpdateBound, [&] { return x.FindMappedWindow("Other") == other; }))
        << "xfwm4 did not map the other window";
    // Raised, then focused the way a taskbar does it; xfwm4 handles requests in
    // turn, so once it is active the raise is done too.
    x.Raise(other);
    x.SendToRoot(other, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    const xcb_atom_t activeAtom = x.Atom("_NET_ACTIVE_WINDOW");
    const bool active = WaitFor(UpdateBound, [&] {
        const auto property = x.GetProperty(x.Root(), activeAtom);
        return property && !property->Cardinals().empty() && property->Cardinals()[0] == other;
    });
    ASSERT_TRUE(active) << "the other window did not become the active one";

    EXPECT_TRUE(HasState(window, "_NET_WM_STATE_ABOVE")) << "xfwm4 dropped _NET_WM_STATE_ABOVE";
    const std::vector<xcb_window_t> stack = x.Stack();
    const auto ours = std::find(stack.begin(), stack.end(), x.TopLevel(window));
    const auto theirs = std::find(stack.begin(), stack.end(), x.TopLevel(other));
    ASSERT_TRUE(ours != stack.end() && theirs != stack.end());
    EXPECT_GT(ours - stack.begin(), theirs - stack.begin()) << "the program's frame is below the other one";

    // On screen: where they overlap, none of the other window shows through; where
    // they do not, it is there to be seen.
    const auto them = x.WindowGeometry(other);
    ASSERT_TRUE(them);
    const int left = std::max(geometry.x, them->x), top = std::max(geometry.y, them->y);
    const int right = std::min(geometry.x + geometry.width, them->x + them->width);
    const int bottom = std::min(geometry.y + geometry.height, them->y + them->height);
    ASSERT_TRUE(left < right && top < bottom) << "the windows do not overlap";
    const Image overlap = x.Screenshot(left, top, right - left, bottom - top);
    EXPECT_EQ(std::count(overlap.pixels.begin(), overlap.pixels.end(), OtherColour), 0)
        << "the other window shows through the program's";
    const int visibleX = them->x + them->width - 1, visibleY = them->y + them->height - 1;
    EXPECT_TRUE(WaitFor(UpdateBound, [&] {
        return x.Screenshot(visibleX, visibleY, 1, 1).pixels[0] == OtherColour;
    })) << "the other window is not on screen at all";
}

// What a taskbar's or pager's Close does: xfwm4 asks the program with
// WM_DELETE_WINDOW, and closing the main form ends the program normally.
TEST_F(Xfwm4, ClosingItThroughTheWindowManagerEndsItWithStatusZero) {
    x.SendToRoot(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0});
    const std::optional<int> status = program->WaitForRequestedEnd(UpdateBound);
    ASSERT_TRUE(status) << "the program still runs " << UpdateBound.count()
                        << " ms after xfwm4 was asked to close it";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << (WIFEXITED(*status) ? "exit status " : "ended by signal ")
        << (WIFEXITED(*status) ? WEXITSTATUS(*status) : WTERMSIG(*status));
}

// picom composing the screen, with xfwm4 (its own compositor off) managing the
// windows, as on a desktop whose window manager does not composite by itself.
class Picom : public Xfwm4 {
  protected:
    void BeforeStart() override {
        Xfwm4::BeforeStart();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(compositor.Start(StartBound));
    }

    void TearDown() override {
        EXPECT_TRUE(compositor.Running()) << "picom ended during the test; " << compositor.Log();
        Xfwm4::TearDown();
    }

    Compositor compositor{x};
};

Rgb Inverse(int x, int y) {
    return ~Pattern(x, y) & 0xFFFFFFu;
}

TEST_F(Picom, TheMagnifierShowsTheComposedScreen) {
    struct Case {
        const char* what;
        int x, y;
    };
    // Away from the window: the wallpaper, as picom draws it.
    const Case onWallpaper[] = {
        {"inside the screen", 700, 500},
        {"bottom-right corner", 1279, 1023},
        {"on the left edge", 0, 700},
    };
    for (const Case& c : onWallpaper)
        ExpectFrameFor(
            c.x, c.y, [&] { return PatternEnlargement(c.x, c.y); }, c.what);

    // Over the frame and its edges: what picom made of the window and the wallpaper.
    const XClient::Geometry frame = FrameGeometry();
    const Case overTheWindow[] = {
        {"the title bar", frame.x + frame.width / 2, frame.y + 12},
        {"the frame's right edge", frame.x + frame.width - 1, frame.y + frame.height / 2},
        {"the frame's bottom-left corner", frame.x, frame.y + frame.height - 1},
    };
    for (const Case& c : overTheWindow)
        ExpectFrameFor(
            c.x, c.y, [&] { return ScreenEnlargement(c.x, c.y); }, c.what);

    // A new wallpaper: picom draws it anew, and the magnifier follows.
    x.PaintRoot(Inverse);
    ExpectFrameFor(
        900, 700, [&] { return Enlargement(900, 700, x.Width(), x.Height(), Inverse, scale); },
        "after the wallpaper changed");
}

} // namespace
} // namespace e2e
