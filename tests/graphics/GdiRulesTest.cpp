// The pixel rules the magnifier relies on, checked through the drawing calls on
// memory bitmaps: they must hold for whichever GDI the program is built against.
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include <set>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "gdi/SoftGdiDevice.h"
#endif

namespace {

constexpr COLORREF Paper = RGB(10, 20, 30);
constexpr COLORREF Ink = RGB(200, 100, 50);

struct Surface {
    explicit Surface(int width, int height) : bitmap(width, height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                SetPixel(dc(), x, y, Paper);
    }
    HDC dc() { return bitmap.Canvas().Handle(); }
    std::set<std::pair<int, int>> Inked() {
        std::set<std::pair<int, int>> inked;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                if (GetPixel(dc(), x, y) != Paper)
                    inked.insert({x, y});
        return inked;
    }
    TBitmap bitmap;
};

TEST(GdiPixels, SetAndGetRoundTripAndStayInBounds) {
    Surface s(4, 3);
    EXPECT_EQ(SetPixel(s.dc(), 3, 2, Ink), Ink);
    EXPECT_EQ(GetPixel(s.dc(), 3, 2), Ink);
    // Memory layout is 0x00RRGGBB, which is what window systems take as is.
    EXPECT_EQ(s.bitmap.ScanLine(2)[3], 0x00C86432u);
    EXPECT_EQ(GetPixel(s.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(s.dc(), -1, 0), CLR_INVALID);
    // Setting a pixel off the surface draws nothing. (What it returns differs:
    // CLR_INVALID here and on Windows, the colour under Wine.)
    SetPixel(s.dc(), 0, 3, Ink);
    SetPixel(s.dc(), -1, 0, Ink);
    EXPECT_EQ(s.Inked(), (std::set<std::pair<int, int>>{{3, 2}}));
#ifndef _WIN32
    EXPECT_EQ(SetPixel(s.dc(), 0, 3, Ink), CLR_INVALID);
#endif
}

// A context draws into the bitmap selected into it at the time of the call: the
// pixel lands in that bitmap, within that bitmap's bounds.
TEST(GdiPixels, SetPixelDrawsIntoTheBitmapSelectedAtTheTime) {
    auto dib = [](int width, int height, std::uint32_t*& bits) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<std::uint32_t*>(pixels);
        return bitmap;
    };
    std::uint32_t* narrowBits = nullptr;
    std::uint32_t* wideBits = nullptr;
    HBITMAP narrow = dib(2, 2, narrowBits);
    HBITMAP wide = dib(6, 4, wideBits);
    ASSERT_TRUE(narrow && wide && narrowBits && wideBits);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);

    HGDIOBJ original = SelectObject(dc, narrow);
    SetPixel(dc, 1, 1, Ink);
    SetPixel(dc, 5, 3, Ink); // outside the narrow bitmap
    SelectObject(dc, wide);
    SetPixel(dc, 5, 3, Ink);
    SelectObject(dc, narrow);
    SetPixel(dc, 0, 0, Paper);
    GdiFlush();

    EXPECT_EQ(narrowBits[3], 0x00C86432u);
    EXPECT_EQ(narrowBits[0], 0x000A141Eu);
    EXPECT_EQ(narrowBits[1] | narrowBits[2], 0u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(wideBits[i], i == 23 ? 0x00C86432u : 0u) << i;

    SelectObject(dc, original);
    DeleteDC(dc);
    DeleteObject(narrow);
    DeleteObject(wide);
}

#ifndef _WIN32
// What our renderer refuses, with CLR_INVALID and without touching a pixel: no
// context, a context over a device (it can only be read), and any coordinate off
// the surface, the extremes included.
TEST(GdiPixels, SetPixelRefusesWhatItCannotDrawInto) {
    struct Device : softgdi::PixelDevice {
        bool ReadRect(int, int, int width, int height, std::uint32_t* dst, std::ptrdiff_t stride) override {
            for (int row = 0; row < height; ++row)
                std::fill(dst + row * stride, dst + row * stride + width, 0x00123456u);
            return true;
        }
        int Width() const override { return 4; }
        int Height() const override { return 3; }
    } device;
    HDC screen = softgdi::CreateDeviceDC(&device);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(SetPixel(nullptr, 0, 0, Ink), CLR_INVALID);
    EXPECT_EQ(SetPixel(screen, 0, 0, Ink), CLR_INVALID);
    EXPECT_EQ(GetPixel(screen, 0, 0), RGB(0x12, 0x34, 0x56)); // it works, for reading
    DeleteDC(screen);

    Surface s(4, 3);
    constexpr POINT OffSurface[] = {{-1, 0},      {0, -1},           {4, 0},       {0, 3},
                                    {4, 3},       {INT_MIN, 0},      {0, INT_MIN}, {INT_MAX, 0},
                                    {0, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const POINT p : OffSurface)
        EXPECT_EQ(SetPixel(s.dc(), p.x, p.y, Ink), CLR_INVALID) << p.x << "," << p.y;
    EXPECT_TRUE(s.Inked().empty());
}

// A colour's top byte is not a colour: it is dropped from what is stored and from
// what SetPixel returns.
TEST(GdiPixels, SetPixelIgnoresTheTopByte) {
    Surface s(2, 1);
    EXPECT_EQ(SetPixel(s.dc(), 1, 0, 0xAB000000u | Ink), Ink);
    EXPECT_EQ(s.bitmap.ScanLine(0)[1], 0x00C86432u);
}
#endif

struct LineCase {
    const char* name;
    POINT from;
    POINT to;
    std::vector<std::pair<int, int>> pixels;
};

void PrintTo(const LineCase& row, std::ostream* os) {
    *os << row.name;
}

class GdiLineTo : public testing::TestWithParam<LineCase> {};

// A line includes its start pixel and excludes its end pixel, in every direction.
TEST_P(GdiLineTo, DrawsStartButNotEnd) {
    const LineCase& c = GetParam();
    Surface s(8, 8);
    HPEN pen = CreatePen(PS_SOLID, 1, Ink);
    HGDIOBJ old = SelectObject(s.dc(), pen);
    MoveToEx(s.dc(), c.from.x, c.from.y, nullptr);
    LineTo(s.dc(), c.to.x, c.to.y);
    SelectObject(s.dc(), old);
    DeleteObject(pen);
    const std::set<std::pair<int, int>> expected(c.pixels.begin(), c.pixels.end());
    EXPECT_EQ(s.Inked(), expected);
}

INSTANTIATE_TEST_SUITE_P(Directions, GdiLineTo,
                         testing::Values(LineCase{"Right", {1, 2}, {4, 2}, {{1, 2}, {2, 2}, {3, 2}}},
                                         LineCase{"Left", {4, 2}, {1, 2}, {{4, 2}, {3, 2}, {2, 2}}},
                                         LineCase{"Down", {2, 1}, {2, 4}, {{2, 1}, {2, 2}, {2, 3}}},
                                         LineCase{"Up", {2, 4}, {2, 1}, {{2, 4}, {2, 3}, {2, 2}}},
                                         LineCase{"DownRight", {1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
                                         LineCase{"UpLeft", {4, 4}, {1, 1}, {{4, 4}, {3, 3}, {2, 2}}},
                                         LineCase{"DownLeft", {4, 1}, {1, 4}, {{4, 1}, {3, 2}, {2, 3}}},
                                         LineCase{"UpRight", {1, 4}, {4, 1}, {{1, 4}, {2, 3}, {3, 2}}},
                                         LineCase{"ZeroLength", {3, 3}, {3, 3}, {}},
                                         LineCase{"ClippedAtTheEdge", {6, 0}, {10, 0}, {{6, 0}, {7, 0}}}),
                         [](const testing::TestParamInfo<LineCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(GdiLineTo, ClosedSquareCoversEveryBorderPixelOnce) {
    Surface s(8, 8);
    TCanvas& canvas = s.bitmap.Canvas();
    canvas.Pen().SetColor(Ink);
    canvas.MoveTo(1, 1);
    canvas.LineTo(5, 1);
    canvas.LineTo(5, 5);
    canvas.LineTo(1, 5);
    canvas.LineTo(1, 1);
    std::set<std::pair<int, int>> border;
    for (int i = 1; i <= 5; ++i) {
        border.insert({i, 1});
        border.insert({i, 5});
        border.insert({1, i});
        border.insert({5, i});
    }
    EXPECT_EQ(s.Inked(), border);
}

// Nearest-neighbour stretch: each source pixel becomes a whole block. Source cells
// outside the source surface come out black in our renderer; the system's GDI may
// leave the destination there as it was instead (Wine does), which for a new,
// black frame is the same picture.
TEST(GdiStretchBlt, EnlargesIntoBlocksAndBlackOutsideTheSource) {
    Surface source(3, 2);
    SetPixel(source.dc(), 0, 0, RGB(1, 2, 3));
    SetPixel(source.dc(), 2, 1, RGB(4, 5, 6));
    Surface dest(40, 30);
    // Source area starts one pixel left of the surface: its first column is outside.
    ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 40, 30, source.dc(), -1, 0, 4, 3, SRCCOPY));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int sx = x / 10 - 1;
            const int sy = y / 10;
            const COLORREF got = GetPixel(dest.dc(), x, y);
            if (sx >= 0 && sy < 2) {
                ASSERT_EQ(got, GetPixel(source.dc(), sx, sy)) << x << "," << y;
            } else {
#ifdef _WIN32
                ASSERT_TRUE(got == RGB(0, 0, 0) || got == Paper) << x << "," << y;
#else
                ASSERT_EQ(got, RGB(0, 0, 0)) << x << "," << y;
#endif
            }
        }
    }
}

TEST(GdiStretchBlt, ClipsToTheDestination) {
    Surface source(2, 2);
    SetPixel(source.dc(), 1, 1, Ink);
    Surface dest(5, 5);
    ASSERT_TRUE(StretchBlt(dest.dc(), 1, 1, 20, 20, source.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(dest.dc(), 0, 0), Paper);
    EXPECT_EQ(GetPixel(dest.dc(), 4, 4), GetPixel(source.dc(), 0, 0));
}

TEST(GdiText, OpaqueTextStandsInABackgroundBox) {
    TBitmap bitmap(60, 30);
    TCanvas& canvas = bitmap.Canvas();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            canvas.SetPixel(x, y, clBlack);
    canvas.Font().SetName("Courier New");
    canvas.Font().SetSize(10);
    canvas.Font().SetBold(true);
    canvas.Brush().SetColor(clWhite);
    canvas.Font().SetColor(clBlack);
    canvas.TextOut(5, 5, " I ");

    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.Handle(), " I ", 3, &extent));
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);
    int white = 0;
    int black = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            const bool inBox = x >= 5 && x < 5 + extent.cx && y >= 5 && y < 5 + extent.cy;
            const COLORREF c = canvas.Pixel(x, y);
            if (!inBox) {
                ASSERT_EQ(c, clBlack) << "outside the box at " << x << "," << y;
            } else if (c == clWhite)
                ++white;
            else if (c == clBlack)
                ++black;
            else {
                ADD_FAILURE() << "unexpected colour " << std::hex << c;
            }
        }
    }
    EXPECT_GT(white, black); // mostly box
    EXPECT_GT(black, 5);     // but the glyph is there
    // The blank first cell is all background.
    for (int y = 5; y < 5 + extent.cy; ++y)
        for (int x = 5; x < 5 + extent.cx / 3; ++x)
            ASSERT_EQ(canvas.Pixel(x, y), clWhite) << x << "," << y;
}

} // namespace
