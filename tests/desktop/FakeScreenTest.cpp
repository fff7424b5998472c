// The fake screen stands in for the real one in the program's tests, so it must
// clip, place the primary origin and clamp the pointer the way the X backend does.
#include "desktop/FakeScreen.h"
#include "core/MagnifierGeometry.h"
#include "desktop/Desktop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::FakeScreen;

// An 8 x 6 grid whose primary origin is at grid cell (3, 2): screen x runs from
// -3 to 4, y from -2 to 3. Every cell gets its own colour.
constexpr int GridW = 8;
constexpr int GridH = 6;
constexpr POINT Origin{3, 2};

bool OnGrid(int x, int y) {
    return x >= -3 && x < 5 && y >= -2 && y < 4;
}
// As ReadRect reports it: 0x00RRGGBB.
std::uint32_t Expected(int x, int y) {
    return OnGrid(x, y) ? 0x100000u * static_cast<std::uint32_t>(x + 3) +
                              0x10u * static_cast<std::uint32_t>(y + 2) + 1u
                        : 0u;
}
COLORREF AsColorRef(std::uint32_t rgb) {
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

class FakeScreenTest : public ::testing::Test {
  protected:
    FakeScreenTest() : fake(GridW, GridH, Origin) {
        for (int y = -2; y < 4; ++y)
            for (int x = -3; x < 5; ++x)
                fake.SetPixel(x, y, AsColorRef(Expected(x, y)));
        desktop::SetScreen(&fake);
    }
    ~FakeScreenTest() override { desktop::SetScreen(nullptr); }
    // The screen context reads the current screen: this fake.
    static HDC ScreenDC() { return desktop::GetDC(nullptr); }
    FakeScreen fake;
};

TEST_F(FakeScreenTest, SetPixelStoresTheColourRefAsDevicePixel) {
    FakeScreen small(2, 1);
    small.SetPixel(0, 0, RGB(0x11, 0x22, 0x33));
    std::uint32_t px[2] = {1, 1};
    EXPECT_TRUE(small.ReadRect(0, 0, 2, 1, px, 2));
    EXPECT_EQ(px[0], 0x112233u);
    EXPECT_EQ(px[1], 0u); // a fresh grid is black
}

TEST_F(FakeScreenTest, BoundsAreTheGridInScreenCoordinates) {
    const RECT b = fake.Bounds();
    EXPECT_EQ(b.left, -3);
    EXPECT_EQ(b.top, -2);
    EXPECT_EQ(b.right, 5);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(fake.Width(), GridW);
    EXPECT_EQ(fake.Height(), GridH);
}

struct RectCase {
    const char* name;
    int x, y, w, h;
};

// Every edge and corner of the grid, from inside, across and outside; the grid's
// left and top edges lie at negative screen coordinates.
const RectCase Rects[] = {
    {"inside", -1, -1, 3, 2},
    {"whole grid", -3, -2, 8, 6},
    {"across left", -5, 0, 4, 2},
    {"across right", 3, 0, 4, 2},
    {"across top", 0, -4, 2, 4},
    {"across bottom", 0, 2, 2, 4},
    {"top-left", -4, -3, 3, 3},
    {"top-right", 3, -3, 3, 3},
    {"bottom-left", -4, 2, 3, 3},
    {"bottom-right", 4, 3, 3, 3},
    {"beyond all sides", -6, -5, 14, 12},
    {"left of grid", -9, 0, 3, 2},
    {"below grid", 0, 4, 2, 2},
    {"single cell off corner", 5, 4, 1, 1},
};

TEST_F(FakeScreenTest, ReadRectClipsAtEveryEdgeAndCorner) {
    for (const RectCase& c : Rects) {
        SCOPED_TRACE(c.name);
        // A wider stride than the rect, with a sentinel, catches rows written at the
        // wrong offset or past their end.
        const int stride = c.w + 2;
        std::vector<std::uint32_t> dst(static_cast<size_t>(stride * c.h), 0xDEADBEEFu);
        bool allOnGrid = true;
        for (int row = 0; row < c.h; ++row)
            for (int col = 0; col < c.w; ++col)
                allOnGrid = allOnGrid && OnGrid(c.x + col, c.y + row);

        EXPECT_EQ(fake.ReadRect(c.x, c.y, c.w, c.h, dst.data(), stride), allOnGrid);
        for (int row = 0; row < c.h; ++row) {
            for (int col = 0; col < c.w; ++col)
                EXPECT_EQ(dst[static_cast<size_t>(row * stride + col)], Expected(c.x + col, c.y + row))
                    << "at " << c.x + col << "," << c.y + row;
            EXPECT_EQ(dst[static_cast<size_t>(row * stride + c.w)], 0xDEADBEEFu);
        }
    }
}

TEST_F(FakeScreenTest, FillIsClippedToTheGrid) {
    fake.Fill(-5, -4, 4, 4, RGB(0xFF, 0, 0)); // covers only screen (-3..-2, -2..-1)
    for (int y = -2; y < 4; ++y)
        for (int x = -3; x < 5; ++x)
            EXPECT_EQ(fake.Pixel(x, y), (x < -1 && y < 0) ? 0xFF0000u : Expected(x, y)) << x << "," << y;
}

TEST_F(FakeScreenTest, PointerIsClampedToTheGrid) {
    struct Case {
        int x, y;
        LONG wantX, wantY;
    };
    const Case cases[] = {{0, 0, 0, 0},   {-3, -2, -3, -2}, {4, 3, 4, 3},       {-100, 1, -3, 1},
                          {100, 1, 4, 1}, {1, -100, 1, -2}, {1, 1 << 30, 1, 3}, {-(1 << 30), 1 << 30, -3, 3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(fake.MoveCursor(c.x, c.y));
        POINT p{};
        EXPECT_TRUE(fake.CursorPos(p));
        EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    }
    EXPECT_EQ(fake.Moves(), 8);
    EXPECT_EQ(fake.CursorQueries(), 8);
}

TEST_F(FakeScreenTest, LostDeviceFailsEveryCallWithBlackPixels) {
    fake.SetLost(true);
    POINT p{};
    EXPECT_FALSE(fake.CursorPos(p));
    EXPECT_FALSE(fake.MoveCursor(1, 1));
    std::uint32_t px = 0xDEADBEEFu;
    EXPECT_FALSE(fake.ReadRect(0, 0, 1, 1, &px, 1));
    EXPECT_EQ(px, 0u);
    EXPECT_EQ(GetPixel(ScreenDC(), 0, 0), CLR_INVALID);
}

TEST_F(FakeScreenTest, GetPixelReadsScreenCoordinatesIncludingNegativeOnes) {
    HDC screen = ScreenDC();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ScreenDC(), screen);
    for (const POINT p : {POINT{0, 0}, POINT{-3, -2}, POINT{4, 3}, POINT{-1, 2}})
        EXPECT_EQ(GetPixel(screen, p.x, p.y), AsColorRef(Expected(p.x, p.y))) << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(screen, -4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(screen, 0, 4), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GridW);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), GridH);
}

// The magnifier's read: 19 x 13 pixels around the pointer, scaled 10x into a memory
// bitmap. Near the grid's corner most of it is off the grid and must be black.
TEST_F(FakeScreenTest, StretchBltMagnifiesTheAreaAroundThePointer) {
    constexpr int Scale = MagnifierScale;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = SourceWidth * Scale;
    info.bmiHeader.biHeight = -SourceHeight * Scale;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::fill_n(static_cast<std::uint32_t*>(bits), SourceWidth * Scale * SourceHeight * Scale, 0xDEADBEEFu);

    const POINT at{-2, -1}; // near the top-left corner of the grid
    ASSERT_TRUE(StretchBlt(memory, 0, 0, SourceWidth * Scale, SourceHeight * Scale, ScreenDC(),
                           at.x - SourceOffsetX, at.y - SourceOffsetY, SourceWidth, SourceHeight, SRCCOPY));
    const auto* out = static_cast<const std::uint32_t*>(bits);
    for (int row = 0; row < SourceHeight; ++row)
        for (int col = 0; col < SourceWidth; ++col) {
            // Sample the centre of each magnified cell.
            const std::uint32_t got =
                out[(row * Scale + Scale / 2) * SourceWidth * Scale + col * Scale + Scale / 2];
            EXPECT_EQ(got, Expected(at.x - SourceOffsetX + col, at.y - SourceOffsetY + row))
                << "cell " << col << "," << row;
        }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

} // namespace
