// Typing into the real window's fields and pressing Enter moves the real X
// pointer; a field that is not a number opens one error box instead. Keys go in
// through xdotool, as a user's would: with no window manager the keyboard follows
// the pointer, so it stays over the window until Enter is released.
#include "E2eSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {
namespace {

struct Field {
    int x, y; // centre, in client pixels
};
constexpr Field Edit1{8 + 26 + 31, 65 + 16 + 10};
constexpr Field Edit2{8 + 26 + 31, 65 + 43 + 10};
constexpr Field Edit3{8 + 26 + 35, 159 + 16 + 10};
constexpr Field Edit4{8 + 118 + 35, 159 + 16 + 10};

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Root coordinates of the pointer.
std::pair<int, int> PointerAt() {
    int px = -1, py = -1;
    const std::string shell = Run("xdotool getmouselocation --shell");
    std::sscanf(shell.c_str(), "X=%d\nY=%d", &px, &py);
    return {px, py};
}

int VisibleWindowsNamed(const char* name) {
    const std::string ids =
        Run(std::string("xdotool search --onlyvisible --name '^") + name + "$' 2>/dev/null");
    int lines = 0;
    for (char c : ids)
        lines += c == '\n';
    return lines;
}

class JumpFixture : public ProgramTest {
  protected:
    // Replaces a field's text as a user would: click it, clear it, type.
    void Enter(const Field& field, const std::string& text) {
        const int fx = geometry.x + field.x;
        const int fy = geometry.y + field.y;
        ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(fx) + " " + std::to_string(fy) +
                               " click 1 key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace")
                                  .c_str()),
                  0);
        if (!text.empty()) {
            ASSERT_EQ(std::system(("xdotool type --delay 20 -- '" + text + "'").c_str()), 0);
        }
    }
    void PressReturn() { ASSERT_EQ(std::system("xdotool key Return"), 0); }

    bool PointerReaches(int px, int py) {
        return WaitFor(UpdateBound, [&] { return PointerAt() == std::make_pair(px, py); });
    }
};

using Jump = JumpFixture;

TEST_F(Jump, TypedFieldsAndEnterMoveThePointer) {
    Enter(Edit1, "100");
    Enter(Edit2, "200");
    Enter(Edit3, "-30");
    Enter(Edit4, "15x"); // the letter is filtered out as it is typed
    PressReturn();
    EXPECT_TRUE(PointerReaches(70, 215)) << "pointer at " << PointerAt().first << "," << PointerAt().second;
    EXPECT_TRUE(program->Running());
}

TEST_F(Jump, BadFieldOpensOneBoxAndThePointerStays) {
    Enter(Edit4, "5-");
    const auto before = PointerAt();
    PressReturn();
    ASSERT_TRUE(WaitFor(UpdateBound, [] { return VisibleWindowsNamed("Tivorel") == 2; }))
        << "no error box titled Tivorel appeared";
    EXPECT_EQ(PointerAt(), before);
    // Return closes the box.
    PressReturn();
    EXPECT_TRUE(WaitFor(UpdateBound, [] { return VisibleWindowsNamed("Tivorel") == 1; }))
        << "the error box did not close on Return";
    EXPECT_EQ(PointerAt(), before);
    EXPECT_TRUE(program->Running());
}

// A left monitor of 1920 pixels and the primary to its right: screen coordinates
// count from the primary's top-left corner, so the left monitor's are negative.
class TwoMonitors : public JumpFixture {
  protected:
    void BeforeStart() override {
        ASSERT_EQ(std::system("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none >/dev/null 2>&1 && "
                              "xrandr --setmonitor '*RIGHT' 1280/338x1024/270+1920+0 none >/dev/null 2>&1"),
                  0)
            << "xrandr could not set up two monitors";
    }
};

TEST_F(TwoMonitors, WindowAndJumpUseThePrimaryOrigin) {
    // The window sits at the primary's top-left corner.
    EXPECT_EQ(geometry.x, 1920);
    EXPECT_EQ(geometry.y, 0);
    // The magnifier samples the left monitor at root (200, 600), screen (-1720, 600).
    ExpectFrameFor(
        200, 600, [&] { return PatternEnlargement(200, 600); }, "the left monitor");
    // The initial fields jump to the origin: the primary's top-left corner.
    Enter(Edit3, "");
    PressReturn();
    EXPECT_TRUE(PointerReaches(1920, 0)) << "pointer at " << PointerAt().first << "," << PointerAt().second;
    // Offsets to the left land on the left monitor.
    Enter(Edit1, "-1000");
    Enter(Edit3, "-20");
    Enter(Edit4, "300");
    PressReturn();
    EXPECT_TRUE(PointerReaches(900, 300)) << "pointer at " << PointerAt().first << "," << PointerAt().second;
}

} // namespace
} // namespace e2e
