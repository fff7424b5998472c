// The Windows-named free functions: they must forward to whichever backend is set
// and fail cleanly when none is (or it has gone away).
#include "desktop/FakeDesktop.h"
#include "desktop/X11Desktop.h"
#include "desktop/Desktop.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using desktop::FakeDesktop;

class DesktopFunctions : public ::testing::Test {
  protected:
    void TearDown() override { desktop::SetBackend(nullptr); }
};

TEST_F(DesktopFunctions, FailWithoutABackend) {
    desktop::SetBackend(nullptr);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    POINT p{7, 7};
    EXPECT_FALSE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 7); // left alone on failure
    EXPECT_FALSE(SetCursorPos(1, 1));
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
}

TEST_F(DesktopFunctions, ForwardToTheCurrentBackend) {
    FakeDesktop fake(100, 50, POINT{40, 0});
    desktop::SetBackend(&fake);
    EXPECT_EQ(desktop::CurrentBackend(), &fake);

    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDC(nullptr), screen);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetDC(nullptr), screen);                        // releasing the screen context leaves it usable
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(&fake)), nullptr); // windows are not supported

    EXPECT_TRUE(SetCursorPos(-30, 20));
    EXPECT_EQ(fake.Pointer().x, -30);
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, -30);
    EXPECT_EQ(p.y, 20);
    EXPECT_FALSE(GetCursorPos(nullptr));

    fake.SetLost(true);
    EXPECT_FALSE(GetCursorPos(&p));
    EXPECT_FALSE(SetCursorPos(0, 0));
}

TEST_F(DesktopFunctions, ABackendThatDiesIsUnset) {
    auto fake = std::make_unique<FakeDesktop>(10, 10);
    FakeDesktop other(10, 10);
    desktop::SetBackend(fake.get());
    fake.reset();
    EXPECT_EQ(desktop::CurrentBackend(), nullptr);
    EXPECT_FALSE(SetCursorPos(1, 1));

    // ...but one that is not current leaves the current one alone.
    desktop::SetBackend(&other);
    { FakeDesktop bystander(5, 5); }
    EXPECT_EQ(desktop::CurrentBackend(), &other);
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
