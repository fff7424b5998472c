// The program's window as other clients see it, and the program staying well
// with the pointer at the edges of the screen and of its own window.
//   Window*, Corners*   1280x1024x24, no window manager
#include "E2eSupport.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>

namespace e2e {
namespace {

using Window = ProgramTest;

TEST_F(Window, IsTitledPlacedSizedFixedAndStaysOnTop) {
    const auto name = x.GetProperty(window, XCB_ATOM_WM_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Text(), "Tivorel");
    const auto netName = x.GetProperty(window, x.Atom("_NET_WM_NAME"));
    ASSERT_TRUE(netName) << "no _NET_WM_NAME";
    EXPECT_EQ(netName->type, x.Atom("UTF8_STRING"));
    EXPECT_EQ(netName->Text(), "Tivorel");

    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, ClientWidth);
    EXPECT_EQ(geometry.height, ClientHeight);

    // Not resizable: the size hints allow exactly one size.
    const auto hints = x.GetProperty(window, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(hints) << "no WM_NORMAL_HINTS";
    const std::vector<std::uint32_t> h = hints->Cardinals();
    ASSERT_GE(h.size(), 9u);
    constexpr std::uint32_t MinSize = 1u << 4, MaxSize = 1u << 5;
    EXPECT_EQ(h[0] & (MinSize | MaxSize), MinSize | MaxSize) << "minimum and maximum sizes not both given";
    EXPECT_EQ(h[5], 314u);
    EXPECT_EQ(h[6], 220u);
    EXPECT_EQ(h[7], 314u);
    EXPECT_EQ(h[8], 220u);

    const auto state = x.GetProperty(window, x.Atom("_NET_WM_STATE"));
    ASSERT_TRUE(state) << "no _NET_WM_STATE";
    const std::vector<std::uint32_t> atoms = state->Cardinals();
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), x.Atom("_NET_WM_STATE_ABOVE")), atoms.end())
        << "_NET_WM_STATE lacks _NET_WM_STATE_ABOVE";
}

TEST_F(Window, HasAWellFormedIcon) {
    // The icon comes with the window; a window without one has lost it.
    const xcb_atom_t iconAtom = x.Atom("_NET_WM_ICON");
    std::optional<XClient::Property> icon;
    WaitFor(UpdateBound, [&] { return (icon = x.GetProperty(window, iconAtom)).has_value(); });
    ASSERT_TRUE(icon) << "the window has no _NET_WM_ICON";
    // width, height, then width * height ARGB pixels, for each size in turn.
    const std::vector<std::uint32_t> v = icon->Cardinals();
    ASSERT_EQ(icon->type, XCB_ATOM_CARDINAL);
    size_t at = 0;
    int sizes = 0;
    bool opaqueSomewhere = false;
    while (at < v.size()) {
        ASSERT_LE(at + 2, v.size()) << "an icon header is cut off";
        const std::uint32_t w = v[at], h = v[at + 1];
        ASSERT_TRUE(w >= 1 && w <= 1024 && h >= 1 && h <= 1024) << "icon of " << w << "x" << h;
        ASSERT_LE(at + 2 + size_t{w} * h, v.size()) << "the " << w << "x" << h << " icon is cut off";
        for (size_t i = at + 2; i < at + 2 + size_t{w} * h; ++i)
            opaqueSomewhere = opaqueSomewhere || (v[i] >> 24) != 0;
        at += 2 + size_t{w} * h;
        ++sizes;
    }
    EXPECT_GE(sizes, 1);
    EXPECT_TRUE(opaqueSomewhere) << "the icon is fully transparent";
}

using Corners = ProgramTest;

// The magnifier reads wherever the pointer is, the program's own window included,
// so what it must show is the enlargement of the screen as read back now.
TEST_F(Corners, PointerAtEveryCornerKeepsTheProgramWellAndItEndsNormally) {
    struct Case {
        const char* what;
        int x, y;
    };
    const Case cases[] = {
        {"screen bottom-right", 1279, 1023}, {"screen top-left, the window's too", 0, 0},
        {"screen top-right", 1279, 0},       {"screen bottom-left", 0, 1023},
        {"window top-right", 313, 0},        {"window bottom-left", 0, 219},
        {"window bottom-right", 313, 219},   {"just off the window's bottom-right", 314, 220},
    };
    for (const Case& c : cases) {
        ExpectFrameFor(
            c.x, c.y, [&] { return ScreenEnlargement(c.x, c.y); }, c.what);
        ASSERT_TRUE(program->Running()) << "the program ended with the pointer at the " << c.what;
    }

    // TearDown checks that stderr stayed empty: the toolkit prints X errors there.
    const std::optional<int> status = program->Stop(SIGTERM, UpdateBound);
    ASSERT_TRUE(status) << "the program did not end within " << UpdateBound.count() << " ms of SIGTERM";
    // Either the default action or a handler that quits cleanly.
    const bool byTheSignal = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM && !WCOREDUMP(*status);
    const bool cleanExit = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    EXPECT_TRUE(byTheSignal || cleanExit)
        << "after SIGTERM: " << (WIFEXITED(*status) ? "exit status " : "signal ")
        << (WIFEXITED(*status) ? WEXITSTATUS(*status) : WTERMSIG(*status));
}

} // namespace
} // namespace e2e
