// The Windows screen as the sampler reads it: samples that the capture thread
// takes and publishes, and the tick that reads one of them whole.
//
// Over the real desktop (GDI under Wine): the pixel under the pointer and the
// area around it equal what the screen itself shows there, also where the area
// runs off the screen, and the ids name the pixels. Over a source of the test's
// own: a tick never reads on the window's thread, shows what was published by
// the next tick, and takes its position, pixel and area from one sample.
#include "desktop/WindowsScreen.h"
#include "desktop/CaptureSource.h"
#include "desktop/Desktop.h"
#include "gdi/SoftGdiDevice.h"
#include "win32/BackendProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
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

// The magnifier's source around the pointer, enlarged as a tick does, from dc.
std::vector<std::uint32_t> Enlarged(HDC dc, POINT pointer) {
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

std::uint32_t Rgb(COLORREF c) {
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
}

// The enlargement of the picture's pixels around the pointer, black off the screen.
std::vector<std::uint32_t> ExpectedEnlargement(POINT pointer) {
    std::vector<std::uint32_t> expected(190 * 130, 0);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 190; ++x) {
            const int sx = pointer.x - 9 + x / 10;
            const int sy = pointer.y - 6 + y / 10;
            if (sx >= 0 && sy >= 0)
                expected[y * 190 + x] = Rgb(PatternAt(sx, sy));
        }
    return expected;
}

// A screen of the given sources made current, with the magnifier's area kept
// ready, as the program's session makes it.
class CurrentScreen {
  public:
    explicit CurrentScreen(desktop::WindowsScreen::Sources sources) : screen(std::move(sources)) {
        desktop::SetScreen(&screen);
        desktop::KeepReady(-9, -6, 19, 13);
        context = desktop::GetDC(nullptr);
    }
    ~CurrentScreen() { desktop::SetScreen(nullptr); }
    CurrentScreen(const CurrentScreen&) = delete;
    CurrentScreen& operator=(const CurrentScreen&) = delete;

    desktop::WindowsScreen screen;
    HDC context = nullptr;
};

class DesktopReadTest : public testing::Test {
  protected:
    void SetUp() override {
        app_.Initialize(); // for the message loop the waits below run
        WNDCLASSW type{};
        type.lpfnWndProc = PatternProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"WindowsScreenPattern";
        RegisterClassW(&type);
        pattern_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"WindowsScreenPattern", L"", WS_POPUP,
                                   0, 0, PatternSize, PatternSize, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(pattern_, nullptr);
        ShowWindow(pattern_, SW_SHOWNOACTIVATE);
        UpdateWindow(pattern_);
        screen_ = GetDC(nullptr);
        ASSERT_TRUE(PumpUntil([this] {
            return ::GetPixel(screen_, 20, 30) == PatternAt(20, 30) &&
                   ::GetPixel(screen_, PatternSize - 1, PatternSize - 1) ==
                       PatternAt(PatternSize - 1, PatternSize - 1);
        })) << "the pattern never showed";
        ASSERT_NE(desktop_.context, nullptr);
        ASSERT_NE(desktop_.context, screen_);
    }
    void TearDown() override {
        ReleaseDC(nullptr, screen_);
        DestroyWindow(pattern_);
    }

    // Moves the pointer, and ticks until a tick sees it there.
    POINT PointerAt(int x, int y) {
        EXPECT_TRUE(desktop::SetCursorPos(x, y));
        POINT pointer{};
        EXPECT_TRUE(
            PumpUntil([&] { return desktop::GetCursorPos(&pointer) && pointer.x == x && pointer.y == y; }));
        return pointer;
    }

    TApplication app_;
    CurrentScreen desktop_{desktop::WindowsScreen::SystemSources()};
    HWND pattern_ = nullptr;
    HDC screen_ = nullptr;
};

TEST_F(DesktopReadTest, ThePixelAndTheAreaAroundThePointerAreTheScreens) {
    // Inside the picture, and at its top-left corner, where the area runs off the
    // screen on two sides.
    for (const POINT at : {POINT{20, 30}, POINT{33, 12}, POINT{0, 0}, POINT{3, 2}}) {
        const POINT pointer = PointerAt(at.x, at.y);
        EXPECT_EQ(GetPixel(desktop_.context, pointer.x, pointer.y), PatternAt(pointer.x, pointer.y))
            << pointer.x << "," << pointer.y;
        EXPECT_TRUE(Enlarged(desktop_.context, pointer) == ExpectedEnlargement(pointer))
            << pointer.x << "," << pointer.y;
    }
    EXPECT_EQ(desktop_.screen.SourceName(), "gdi") << "Wine has no Desktop Duplication";
}

TEST_F(DesktopReadTest, IdsNameThePixelsOfTheSample) {
    const POINT pointer = PointerAt(20, 30);
    const COLORREF before = PatternAt(20, 30);
    // The magnifier's source keeps its id while the same pixels are read at the
    // same place; a rectangle the sample does not hold gets none.
    const std::uint64_t still = softgdi::DeviceSnapshot(desktop_.context, 11, 24, 19, 13);
    EXPECT_NE(still, 0u);
    PointerAt(20, 30);
    EXPECT_EQ(softgdi::DeviceSnapshot(desktop_.context, 11, 24, 19, 13), still);
    EXPECT_EQ(softgdi::DeviceSnapshot(desktop_.context, 12, 24, 19, 13), 0u);
    EXPECT_EQ(softgdi::DeviceSnapshot(screen_, 11, 24, 19, 13), 0u);
    PointerAt(21, 30);
    const std::uint64_t moved = softgdi::DeviceSnapshot(desktop_.context, 12, 24, 19, 13);
    EXPECT_NE(moved, 0u);
    EXPECT_NE(moved, still);
    PointerAt(20, 30);
    // The screen changes after the tick took its sample: the tick goes on with
    // what it saw then.
    ShowWindow(pattern_, SW_HIDE);
    ASSERT_TRUE(PumpUntil([this, before] { return ::GetPixel(screen_, 20, 30) != before; }));
    EXPECT_EQ(GetPixel(desktop_.context, pointer.x, pointer.y), before);
    // A later tick shows the change, under an id of its own.
    const std::uint64_t back = softgdi::DeviceSnapshot(desktop_.context, 11, 24, 19, 13);
    POINT again{};
    ASSERT_TRUE(PumpUntil([&] {
        return desktop::GetCursorPos(&again) &&
               GetPixel(desktop_.context, again.x, again.y) == ::GetPixel(screen_, 20, 30);
    }));
    const std::uint64_t changed = softgdi::DeviceSnapshot(desktop_.context, 11, 24, 19, 13);
    EXPECT_NE(changed, 0u);
    EXPECT_NE(changed, back);
    // Outside the area read the context has nothing to give.
    EXPECT_EQ(GetPixel(desktop_.context, again.x + 30, again.y), CLR_INVALID);
}

// A desktop of the test's own: every cell of a box reads as the colour that
// names the box's place, so a pixel tells which sample it came from. Each read
// takes a frame, as a read of a composed desktop does.
class SlowDesktop final : public desktop::CaptureSource {
  public:
    static COLORREF ColourOf(int boxLeft, int boxTop) { return RGB(boxLeft & 0xFF, boxTop & 0xFF, 0x5A); }

    explicit SlowDesktop(std::atomic<DWORD>& readers) : readers_(readers) {}
    Status Wait(POINT, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        return Status::Quiet;
    }
    bool Read(const RECT& box, std::uint32_t* dst) override {
        readers_ = GetCurrentThreadId();
        std::this_thread::sleep_for(std::chrono::milliseconds(17));
        const std::size_t cells = static_cast<std::size_t>(box.right - box.left) * (box.bottom - box.top);
        std::fill(dst, dst + cells, Rgb(ColourOf(box.left, box.top)));
        return true;
    }
    bool SeesChanges() const override { return false; }
    const char* Name() const override { return "slow"; }

  private:
    std::atomic<DWORD>& readers_;
};

struct SlowDesktopSources {
    std::atomic<DWORD> reader{0};
    std::atomic<LONG> pointerX{100};
    std::atomic<LONG> pointerY{100};

    desktop::WindowsScreen::Sources Sources() {
        desktop::WindowsScreen::Sources sources;
        sources.fallback = [this] { return std::make_unique<SlowDesktop>(reader); };
        sources.pointer = [this](POINT& p) {
            p = {pointerX.load(), pointerY.load()};
            return true;
        };
        sources.refreshInterval = [](POINT) { return std::chrono::milliseconds(17); };
        return sources;
    }
};

class WindowsScreenTest : public testing::Test {
  protected:
    void SetUp() override { app_.Initialize(); } // for the message loop the waits run

    TApplication app_;
};

TEST_F(WindowsScreenTest, ATickShowsWhatWasPublishedAndNeverReadsItself) {
    SlowDesktopSources slow;
    CurrentScreen current(slow.Sources());
    POINT p{};
    ASSERT_TRUE(desktop::GetCursorPos(&p)); // the first sample
    for (const POINT to : {POINT{140, 90}, POINT{-300, 7}, POINT{141, 90}}) {
        const std::uint64_t published = current.screen.Published();
        slow.pointerX = to.x;
        slow.pointerY = to.y;
        ASSERT_TRUE(
            PumpUntil([&] { return current.screen.Published() > published; }, std::chrono::seconds(60)));
        ASSERT_TRUE(desktop::GetCursorPos(&p));
        EXPECT_EQ(p.x, to.x);
        EXPECT_EQ(p.y, to.y);
        EXPECT_EQ(GetPixel(current.context, p.x, p.y), SlowDesktop::ColourOf(to.x - 9, to.y - 6));
    }
    EXPECT_NE(slow.reader.load(), 0u);
    EXPECT_NE(slow.reader.load(), GetCurrentThreadId());
}

TEST_F(WindowsScreenTest, PositionPixelAndAreaComeFromOneSample) {
    SlowDesktopSources slow;
    CurrentScreen current(slow.Sources());
    struct Mover {
        std::atomic<bool> moving{true};
        std::thread thread;
        ~Mover() {
            moving = false;
            thread.join();
        }
    } mover;
    mover.thread = std::thread([&] {
        for (int i = 0; mover.moving; ++i) {
            slow.pointerX = 50 + i % 40;
            slow.pointerY = 60 + i % 23;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int seen = 0;
    for (int tick = 0; tick < 400; ++tick) {
        POINT p{};
        ASSERT_TRUE(desktop::GetCursorPos(&p));
        const COLORREF expected = SlowDesktop::ColourOf(p.x - 9, p.y - 6);
        ASSERT_EQ(GetPixel(current.context, p.x, p.y), expected) << "tick " << tick;
        ASSERT_EQ(GetPixel(current.context, p.x - 9, p.y - 6), expected) << "tick " << tick;
        ASSERT_EQ(GetPixel(current.context, p.x + 9, p.y + 6), expected) << "tick " << tick;
        seen += p.x != 50 || p.y != 60;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(seen, 0) << "the pointer never moved";
}

} // namespace
