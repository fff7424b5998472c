// The screen as the sampler reads it on Windows: the pixel under the pointer and
// the area around it come from the copy taken when the pointer was asked for,
// and equal what the screen itself shows there; where the area runs off the
// screen, the cells on it still show and the others are black.
#include "desktop/Desktop.h"
#include "graphics/SourceSnapshot.h"
#include "win32/BackendProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int PatternSize = 48;

// A still picture on the screen whose every pixel differs from its neighbours.
COLORREF PatternAt(int x, int y) {
    return RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, (x * 91 + y * 7 + 40) & 0xFF);
}

LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        for (int y = 0; y < PatternSize; ++y)
            for (int x = 0; x < PatternSize; ++x)
                SetPixelV(dc, x, y, PatternAt(x, y));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class ScreenCopyTest : public testing::Test {
  protected:
    void SetUp() override {
        app_.Initialize(); // for the message loop the waits below run
        WNDCLASSW type{};
        type.lpfnWndProc = PatternProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"ScreenCopyPattern";
        RegisterClassW(&type);
        pattern_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"ScreenCopyPattern", L"", WS_POPUP, 0, 0,
                                   PatternSize, PatternSize, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(pattern_, nullptr);
        ShowWindow(pattern_, SW_SHOWNOACTIVATE);
        UpdateWindow(pattern_);
        screen_ = (GetDC)(nullptr);
        ASSERT_TRUE(PumpUntil([this] {
            return ::GetPixel(screen_, 20, 30) == PatternAt(20, 30) &&
                   ::GetPixel(screen_, PatternSize - 1, PatternSize - 1) == PatternAt(PatternSize - 1, PatternSize - 1);
        })) << "the pattern never showed";
        desktop::KeepReady(-9, -6, 19, 13);
        context_ = GetDC(nullptr);
        ASSERT_NE(context_, nullptr);
        ASSERT_NE(context_, screen_);
    }
    void TearDown() override {
        ReleaseDC(nullptr, screen_);
        DestroyWindow(pattern_);
    }

    // Where the pointer is now, as a tick asks for it.
    POINT PointerAt(int x, int y) {
        SetCursorPos(x, y);
        POINT pointer{};
        EXPECT_TRUE(GetCursorPos(&pointer));
        EXPECT_EQ(pointer.x, x);
        EXPECT_EQ(pointer.y, y);
        return pointer;
    }

    // The magnifier's source around the pointer, enlarged as a tick does, from dc.
    static std::vector<std::uint32_t> Enlarged(HDC dc, POINT pointer) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 190, -130, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ original = SelectObject(memory, bitmap);
        StretchBlt(memory, 0, 0, 190, 130, dc, pointer.x - 9, pointer.y - 6, 19, 13, SRCCOPY);
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        std::vector<std::uint32_t> copy(pixels, pixels + 190 * 130);
        SelectObject(memory, original);
        DeleteObject(bitmap);
        DeleteDC(memory);
        return copy;
    }

    TApplication app_;
    HWND pattern_ = nullptr;
    HDC screen_ = nullptr;
    HDC context_ = nullptr;
};

// The enlargement of the picture's pixels around the pointer, black off the screen.
std::vector<std::uint32_t> ExpectedEnlargement(POINT pointer) {
    std::vector<std::uint32_t> expected(190 * 130, 0);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 190; ++x) {
            const int sx = pointer.x - 9 + x / 10;
            const int sy = pointer.y - 6 + y / 10;
            if (sx < 0 || sy < 0)
                continue;
            const COLORREF c = PatternAt(sx, sy);
            expected[y * 190 + x] = static_cast<std::uint32_t>(GetRValue(c)) << 16 |
                                    static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
        }
    return expected;
}

TEST_F(ScreenCopyTest, ThePixelAndTheAreaAroundThePointerAreTheScreens) {
    // Inside the picture, and at its top-left corner, where the area runs off the
    // screen on two sides.
    for (const POINT at : {POINT{20, 30}, POINT{33, 12}, POINT{0, 0}, POINT{3, 2}}) {
        const POINT pointer = PointerAt(at.x, at.y);
        EXPECT_EQ(GetPixel(context_, pointer.x, pointer.y), ::GetPixel(screen_, pointer.x, pointer.y))
            << pointer.x << "," << pointer.y;
        EXPECT_EQ(GetPixel(context_, pointer.x, pointer.y), PatternAt(pointer.x, pointer.y))
            << pointer.x << "," << pointer.y;
        EXPECT_TRUE(Enlarged(context_, pointer) == ExpectedEnlargement(pointer)) << pointer.x << "," << pointer.y;
    }
}

TEST_F(ScreenCopyTest, TheCopyIsTheOneTakenWhenThePointerWasAskedFor) {
    const POINT pointer = PointerAt(20, 30);
    const COLORREF before = PatternAt(20, 30);
    // The magnifier's source gets one id while the same pixels are copied from the
    // same place; a rectangle the copy does not hold gets none.
    const std::uint64_t still = SourceSnapshot(context_, 11, 24, 19, 13);
    EXPECT_NE(still, 0u);
    PointerAt(20, 30);
    EXPECT_EQ(SourceSnapshot(context_, 11, 24, 19, 13), still);
    EXPECT_EQ(SourceSnapshot(context_, 12, 24, 19, 13), 0u);
    EXPECT_EQ(SourceSnapshot(screen_, 11, 24, 19, 13), 0u);
    PointerAt(21, 30);
    const std::uint64_t moved = SourceSnapshot(context_, 12, 24, 19, 13);
    EXPECT_NE(moved, 0u);
    EXPECT_NE(moved, still);
    PointerAt(20, 30);
    // The screen changes under the pointer after the tick asked for it: the tick
    // goes on with what it saw then.
    ShowWindow(pattern_, SW_HIDE);
    ASSERT_TRUE(PumpUntil([this, before] { return ::GetPixel(screen_, 20, 30) != before; }));
    EXPECT_EQ(GetPixel(context_, pointer.x, pointer.y), before);
    // The next tick sees the change, under an id of its own.
    const std::uint64_t back = SourceSnapshot(context_, 11, 24, 19, 13);
    const POINT again = PointerAt(20, 30);
    EXPECT_EQ(GetPixel(context_, again.x, again.y), ::GetPixel(screen_, 20, 30));
    const std::uint64_t changed = SourceSnapshot(context_, 11, 24, 19, 13);
    EXPECT_NE(changed, 0u);
    EXPECT_NE(changed, back);
    // Outside the copied area the context has nothing to give.
    EXPECT_EQ(GetPixel(context_, again.x + 30, again.y), CLR_INVALID);
}

} // namespace
