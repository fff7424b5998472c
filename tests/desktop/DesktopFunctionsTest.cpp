// The Windows-named free functions: they must forward to whichever screen is
// current and fail cleanly when none is (or it has gone away).
#include "desktop/Desktop.h"
#include "desktop/FakeScreen.h"
#include "desktop/X11Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using desktop::FakeScreen;

class DesktopFunctions : public ::testing::Test {
  protected:
    void TearDown() override { desktop::SetScreen(nullptr); }
};

TEST_F(DesktopFunctions, FailWithoutAScreen) {
    desktop::SetScreen(nullptr);
    EXPECT_EQ(desktop::GetDC(nullptr), nullptr);
    POINT p{7, 7};
    EXPECT_FALSE(desktop::GetCursorPos(&p));
    EXPECT_EQ(p.x, 7); // left alone on failure
    EXPECT_FALSE(desktop::SetCursorPos(1, 1));
    EXPECT_EQ(desktop::ReleaseDC(nullptr, nullptr), 0);
}

TEST_F(DesktopFunctions, ForwardToTheCurrentScreen) {
    FakeScreen fake(100, 50, POINT{40, 0});
    desktop::SetScreen(&fake);
    EXPECT_EQ(desktop::CurrentScreen(), &fake);

    HDC screen = desktop::GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(desktop::GetDC(nullptr), screen);
    EXPECT_EQ(desktop::ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(desktop::GetDC(nullptr), screen); // releasing the screen context leaves it usable
    EXPECT_EQ(desktop::GetDC(reinterpret_cast<HWND>(&fake)), nullptr); // windows are not supported

    EXPECT_TRUE(desktop::SetCursorPos(-30, 20));
    EXPECT_EQ(fake.Pointer().x, -30);
    POINT p{};
    EXPECT_TRUE(desktop::GetCursorPos(&p));
    EXPECT_EQ(p.x, -30);
    EXPECT_EQ(p.y, 20);
    EXPECT_FALSE(desktop::GetCursorPos(nullptr));

    fake.SetLost(true);
    EXPECT_FALSE(desktop::GetCursorPos(&p));
    EXPECT_FALSE(desktop::SetCursorPos(0, 0));
}

// The program takes the screen context once, at start; it reads whichever screen
// serves at the moment, as the run's screen changes from streams to X.
TEST_F(DesktopFunctions, TheScreenContextReadsWhicheverScreenIsCurrent) {
    FakeScreen red(4, 4);
    FakeScreen blue(4, 4);
    red.Fill(0, 0, 4, 4, RGB(255, 0, 0));
    blue.Fill(0, 0, 4, 4, RGB(0, 0, 255));
    desktop::SetScreen(&red);
    HDC screen = desktop::GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, 1, 1), RGB(255, 0, 0));
    desktop::SetScreen(&blue);
    EXPECT_EQ(desktop::GetDC(nullptr), screen);
    EXPECT_EQ(GetPixel(screen, 1, 1), RGB(0, 0, 255));
    desktop::SetScreen(nullptr);
    EXPECT_EQ(GetPixel(screen, 1, 1), CLR_INVALID) << "no screen: nothing to read";
}

TEST_F(DesktopFunctions, AScreenThatDiesIsUnset) {
    auto fake = std::make_unique<FakeScreen>(10, 10);
    FakeScreen other(10, 10);
    desktop::SetScreen(fake.get());
    fake.reset();
    EXPECT_EQ(desktop::CurrentScreen(), nullptr);
    EXPECT_FALSE(desktop::SetCursorPos(1, 1));

    // ...but one that is not current leaves the current one alone.
    desktop::SetScreen(&other);
    { FakeScreen bystander(5, 5); }
    EXPECT_EQ(desktop::CurrentScreen(), &other);
}

TEST(XftDpi, IsReadFromTheResourceDatabase) {
    struct Case {
        const char* resources;
        int dpi;
    };
    const Case cases[] = {
        {"", 0},
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:  120.6\nXft.hinting:\t1\n", 121},
        {"Xft.dpi:96", 96},
        {"  Xft.dpi : 192\n", 192},
        {"Xft.dpix:\t200\nXft.dpi.foo: 300\n", 0}, // other keys that merely start alike
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t0\n", 0},
        {"Xft.dpi:\t96\nXft.dpi:\t168\n", 168}, // the later entry wins
        {"Xft.dpi:\t144", 144},                 // no final newline
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::ParseXftDpi(c.resources), c.dpi) << '"' << c.resources << '"';
}

} // namespace
