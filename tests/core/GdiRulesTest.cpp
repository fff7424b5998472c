// The pixel rules the magnifier relies on, checked through the drawing calls on
// memory bitmaps: they must hold for whichever GDI the program is built against.
#include "Graphics.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <utility>
#include <vector>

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
