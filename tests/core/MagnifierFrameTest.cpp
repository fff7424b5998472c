#include "core/MagnifierFrame.h"
#include "core/NoiseRandom.h"

#ifndef _WIN32
#include "gdi/SoftGdiDevice.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <array>
#include <ostream>
#include <vector>

#include <cstddef>
#include <cstdint>

namespace {

// A stand-in for the screen: a memory bitmap whose pixel (x, y) has a colour made
// from its coordinates, so every block of the enlargement can be traced back.
class PatternScreen {
  public:
    PatternScreen(int width, int height) : bitmap_(width, height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                SetPixel(dc(), x, y, ColorAt(x, y));
    }
    static COLORREF ColorAt(int x, int y) {
        return RGB(static_cast<BYTE>(x * 7), static_cast<BYTE>(y * 11), static_cast<BYTE>(x + y));
    }
    HDC dc() { return bitmap_.Canvas().Handle(); }
    int Width() const { return bitmap_.Width(); }
    int Height() const { return bitmap_.Height(); }

  private:
    TBitmap bitmap_;
};

struct RingPixel {
    int x, y;
    COLORREF color;
};

constexpr RingPixel NamedRingPixels[] = {
    {87, 57, clBlack},  {102, 72, clBlack}, {89, 59, clBlack},
    {100, 70, clBlack}, {88, 58, clWhite},  {101, 71, clWhite},
};

enum class Ring { Outside, OuterBlack, White, InnerBlack };

// Which part of the centre ring a frame pixel belongs to.
Ring RingAt(int x, int y) {
    constexpr Ring Parts[] = {Ring::OuterBlack, Ring::InnerBlack, Ring::White}; // as RingSquares
    for (int i = 0; i < 3; ++i) {
        const RingSquare& s = RingSquares[i];
        if (((x == s.left || x == s.right) && y >= s.top && y <= s.bottom) ||
            ((y == s.top || y == s.bottom) && x >= s.left && x <= s.right))
            return Parts[i];
    }
    return Ring::Outside;
}

TEST(ComposeEnlarged, UniformSourceGivesOneColourAndTheRing) {
    TBitmap screen(50, 40);
    const COLORREF grey = RGB(90, 140, 200);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            SetPixel(screen.Canvas().Handle(), x, y, grey);
    MagnifierFrame frame;
    ComposeEnlarged(frame, screen.Canvas().Handle(), {25, 20});

    for (const RingPixel& p : NamedRingPixels)
        EXPECT_EQ(frame.Canvas().Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    EXPECT_EQ(frame.Canvas().Pixel(95, 65), grey);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            const Ring ring = RingAt(x, y);
            const COLORREF expected = ring == Ring::Outside ? grey : ring == Ring::White ? clWhite : clBlack;
            ASSERT_EQ(frame.Canvas().Pixel(x, y), expected) << x << "," << y;
        }
    }
}

// Outside the ring every 10 x 10 block is its source pixel; the centre block
// (90..99, 60..69) is the pointer's own pixel. The table's rows put the source
// area inside the surface and across each of its edges, where cells are black.
struct EnlargeCase {
    const char* name;
    TPoint pointer;
};

void PrintTo(const EnlargeCase& row, std::ostream* os) {
    *os << row.name;
}

class ComposeEnlargedPattern : public testing::TestWithParam<EnlargeCase> {};

TEST_P(ComposeEnlargedPattern, EachBlockIsItsSourcePixel) {
    PatternScreen screen(64, 48);
    const TPoint p = GetParam().pointer;
    MagnifierFrame frame;
    ComposeEnlarged(frame, screen.dc(), p);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            if (RingAt(x, y) != Ring::Outside)
                continue;
            const int sx = p.X - SourceOffsetX + x / MagnifierScale;
            const int sy = p.Y - SourceOffsetY + y / MagnifierScale;
            const bool inside = sx >= 0 && sy >= 0 && sx < screen.Width() && sy < screen.Height();
            const COLORREF expected = inside ? PatternScreen::ColorAt(sx, sy) : clBlack;
            ASSERT_EQ(frame.Canvas().Pixel(x, y), expected) << x << "," << y;
        }
    }
    if (p.X >= 0 && p.Y >= 0 && p.X < screen.Width() && p.Y < screen.Height()) {
        EXPECT_EQ(frame.Canvas().Pixel(95, 65), PatternScreen::ColorAt(p.X, p.Y));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ComposeEnlargedPattern,
    testing::Values(EnlargeCase{"Inside", {30, 20}}, EnlargeCase{"TopLeftCorner", {0, 0}},
                    EnlargeCase{"NearLeftEdge", {4, 20}}, EnlargeCase{"BottomRightCorner", {63, 47}},
                    EnlargeCase{"NearBottomEdge", {30, 44}}, EnlargeCase{"FarOutside", {-1000, 5000}}),
    [](const testing::TestParamInfo<EnlargeCase>& row) { return std::string(row.param.name); });

// Frames take the surfaces of frames let go before; the noise view's are taken
// without being cleared. A copy from no screen sets no pixel: what an earlier
// frame drew must not show through, only black and the ring.
TEST(ComposeEnlarged, AFailedCopyShowsNoEarlierFrame) {
    for (int i = 0; i < 3; ++i) {
        MagnifierFrame noise;
        ComposeNoise(noise, static_cast<std::uint64_t>(i));
    }
    MagnifierFrame frame;
    ComposeEnlarged(frame, nullptr, {30, 20});
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            const COLORREF expected = RingAt(x, y) == Ring::White ? clWhite : clBlack;
            ASSERT_EQ(frame.Canvas().Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(ComposeEnlarged, ExtremePointerDoesNotOverflow) {
    PatternScreen screen(8, 8);
    MagnifierFrame frame;
    ComposeEnlarged(frame, screen.dc(), {INT32_MIN, INT32_MIN});
    ComposeEnlarged(frame, screen.dc(), {INT32_MAX, INT32_MAX});
    EXPECT_EQ(frame.Canvas().Pixel(0, 0), clBlack);
}

#ifndef _WIN32
// A screen that names its pixels: while the id stands, a frame of the same place
// is the frame before, taken without reading the screen or drawing.
struct NamedScreen : softgdi::PixelDevice {
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t stride) override {
        ++reads;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                dst[row * stride + col] = static_cast<std::uint32_t>((x + col) * 3 + (y + row) * 5 + shade);
        return true;
    }
    int Width() const override { return 100; }
    int Height() const override { return 100; }
    std::uint64_t Snapshot(int, int, int, int) override { return id; }
    std::uint64_t id = softgdi::NewSnapshotId();
    std::uint32_t shade = 0;
    int reads = 0;
};

TEST(ComposeEnlarged, AnUnchangedSourceIsTakenFromTheFrameBefore) {
    NamedScreen device;
    HDC screen = softgdi::CreateDeviceDC(&device);

    MagnifierFrame first;
    ComposeEnlarged(first, screen, {50, 50});
    ASSERT_EQ(device.reads, 1);
    MagnifierFrame second;
    ComposeEnlarged(second, screen, {50, 50});
    EXPECT_EQ(device.reads, 1) << "same id, same place: nothing read";
    EXPECT_TRUE(second.SharesPixelsWith(first));

    // Each of these must read the screen and draw afresh.
    struct Step {
        const char* what;
        TPoint pointer;
        bool pixelsChange;
        bool screenCanTell;
    };
    const Step steps[] = {
        {"the pointer moved", {51, 50}, false, true},
        {"the pixels changed", {51, 50}, true, true},
        {"the screen cannot tell", {51, 50}, false, false},
        {"still cannot tell", {51, 50}, false, false},
    };
    for (const Step& step : steps) {
        if (step.pixelsChange) {
            device.id = softgdi::NewSnapshotId();
            ++device.shade;
        }
        if (!step.screenCanTell)
            device.id = 0;
        const int before = device.reads;
        MagnifierFrame frame;
        ComposeEnlarged(frame, screen, step.pointer);
        EXPECT_EQ(device.reads, before + 1) << step.what;
        // The block of the pointer's pixel is that pixel, whatever path was taken.
        const auto expected = static_cast<std::uint32_t>(step.pointer.X * 3 + step.pointer.Y * 5 + device.shade);
        EXPECT_EQ(frame.ScanLine(65)[95], expected) << step.what;
    }
    DeleteDC(screen);
}

// The kept enlargement is the screen context's own: ticks that take turns over
// two contexts each find their context's frame, and a new context over the same
// pixels starts with none.
TEST(ComposeEnlarged, EachScreenContextKeepsItsOwnEnlargement) {
    NamedScreen left, right;
    HDC contexts[] = {softgdi::CreateDeviceDC(&left), softgdi::CreateDeviceDC(&right)};
    MagnifierFrame first[2];
    for (int i = 0; i < 2; ++i)
        ComposeEnlarged(first[i], contexts[i], {50, 50});
    for (int i = 0; i < 2; ++i) {
        MagnifierFrame again;
        ComposeEnlarged(again, contexts[i], {50, 50});
        EXPECT_TRUE(again.SharesPixelsWith(first[i])) << i;
    }
    EXPECT_EQ(left.reads, 1);
    EXPECT_EQ(right.reads, 1);

    DeleteDC(contexts[0]);
    HDC fresh = softgdi::CreateDeviceDC(&left);
    MagnifierFrame frame;
    ComposeEnlarged(frame, fresh, {50, 50});
    EXPECT_EQ(left.reads, 2) << "a new context knows nothing of the one before";
    EXPECT_FALSE(frame.SharesPixelsWith(first[0]));
    DeleteDC(fresh);
    DeleteDC(contexts[1]);
}
#endif

// The caption's box, from the frame font's own metrics.
struct CaptionBox {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

CaptionBox CaptionBoxOf(MagnifierFrame& frame) {
    frame.Canvas().TextOut(0, 0, ""); // selects the frame font
    SIZE size{};
    GetTextExtentPoint32A(frame.Canvas().Handle(), NoiseCaption.data(), static_cast<int>(NoiseCaption.size()),
                          &size);
    return {NoiseCaptionX, NoiseCaptionY, NoiseCaptionX + size.cx, NoiseCaptionY + size.cy};
}

TEST(ComposeNoise, FollowsTheGeneratorColumnByColumn) {
    constexpr std::uint64_t Seed = 0x1234'5678'9ABC'DEF0ull;
    MagnifierFrame frame;
    ComposeNoise(frame, Seed);
    const CaptionBox box = CaptionBoxOf(frame);
    NoiseRandom replay(Seed);
    for (int x = 0; x < FrameWidth; ++x) {
        for (int y = 0; y < FrameHeight; ++y) {
            const COLORREF expected = replay.Below100() <= 50 ? clWhite : clBlack;
            if (!box.Contains(x, y)) {
                ASSERT_EQ(frame.Canvas().Pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(ComposeNoise, CaptionStandsInAWhiteBoxWithBlackGlyphs) {
    MagnifierFrame frame;
    ComposeNoise(frame, 42);
    const CaptionBox box = CaptionBoxOf(frame);
    // "  No signal!  " in a 10 pt bold monospace face at 96 dpi.
    EXPECT_EQ(box.right - box.left, 14 * 8);
    EXPECT_GE(box.bottom - box.top, 13);
    int black = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const COLORREF c = frame.Canvas().Pixel(x, y);
            ASSERT_TRUE(c == clWhite || c == clBlack) << x << "," << y;
            black += c == clBlack;
        }
    }
    EXPECT_GT(black, 60);
    EXPECT_LT(black, (box.right - box.left) * (box.bottom - box.top) / 2);
    // The two leading blanks are pure box.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.left + 16; ++x)
            ASSERT_EQ(frame.Canvas().Pixel(x, y), clWhite) << x << "," << y;
}

TEST(ComposeNoise, AboutFiftyOnePercentWhite) {
    constexpr int Frames = 200;
    long long white = 0;
    long long counted = 0;
    for (int i = 0; i < Frames; ++i) {
        MagnifierFrame frame;
        ComposeNoise(frame);
        const CaptionBox box = CaptionBoxOf(frame);
        for (int y = 0; y < FrameHeight; ++y) {
            const std::uint32_t* row = frame.ScanLine(y);
            for (int x = 0; x < FrameWidth; ++x) {
                if (box.Contains(x, y))
                    continue;
                ++counted;
                white += row[x] == 0x00FFFFFFu;
            }
        }
    }
    const double fraction = static_cast<double>(white) / static_cast<double>(counted);
    EXPECT_NEAR(fraction, 0.51, 0.01);
}

TEST(ComposeNoise, ConsecutiveFramesDiffer) {
    MagnifierFrame first;
    MagnifierFrame second;
    ComposeNoise(first);
    ComposeNoise(second);
    int differing = 0;
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x)
            differing += first.ScanLine(y)[x] != second.ScanLine(y)[x];
    // Independent frames disagree on about half their pixels.
    EXPECT_GT(differing, FrameWidth * FrameHeight / 4);
}

// Each 16-bit word of the generator is either skipped or gives one draw, the high
// half of word * 100. The rows sit on both sides of the skip test, whose bound on
// the low half is 2^16 mod 100 = 36.
TEST(NoiseRandom, WordDrawSkipsTheBiasedWordsAndTakesTheHighHalf) {
    struct Row {
        std::uint16_t word;
        std::size_t count;
        std::uint8_t draw;
    };
    constexpr Row Rows[] = {
        {0, 0, 0},       // low half 0
        {1, 1, 0},       // low half 100
        {1'311, 0, 0},   // 131,100 - 2 * 2^16 = 28
        {8'520, 0, 0},   // low half 32, the largest below the bound
        {15'729, 1, 24}, // low half 36, on the bound
        {16'384, 0, 0},  // exactly 25 * 2^16
        {16'385, 1, 25},
        {65'535, 1, 99}, // the largest word
    };
    for (const Row& row : Rows) {
        std::uint8_t draw = 0xEE;
        EXPECT_EQ(NoiseRandom::WordDraw(row.word, &draw), row.count) << row.word;
        if (row.count == 1) {
            EXPECT_EQ(draw, row.draw) << row.word;
        }
    }
}

// The generator's words, their draws in order: whatever way they are drawn, one
// at a time or in runs of any length (a frame's worth among them), which start and
// end at every offset of the bulk path's blocks and cross its skipped words.
TEST(NoiseRandom, DrawsAreThoseOfTheWordsInOrder) {
    constexpr std::uint64_t Seed = 0x5EED;
    constexpr std::size_t Draws = 300'000;
    NoiseRandom words(Seed);
    std::vector<std::uint8_t> expected;
    while (expected.size() < Draws) {
        std::uint16_t block[NoiseRandom::BlockWords];
        words.NextWords(block);
        for (const std::uint16_t word : block) {
            std::uint8_t draw;
            if (NoiseRandom::WordDraw(word, &draw) == 1)
                expected.push_back(draw);
        }
    }
    expected.resize(Draws);

    NoiseRandom random(Seed);
    std::vector<std::uint8_t> drawn(Draws);
    std::size_t at = 0;
    random.Below100(drawn.data(), FrameWidth * FrameHeight);
    at += FrameWidth * FrameHeight;
    for (std::size_t length = 0; at < Draws; length = (length + 1) % 70) {
        if (length % 7 == 3) {
            drawn[at++] = static_cast<std::uint8_t>(random.Below100());
            continue;
        }
        const std::size_t n = std::min(length, Draws - at);
        random.Below100(drawn.data() + at, n);
        at += n;
    }
    const auto mismatch = std::mismatch(drawn.begin(), drawn.end(), expected.begin());
    EXPECT_EQ(mismatch.first, drawn.end()) << "first difference at draw " << (mismatch.first - drawn.begin());
}

TEST(NoiseRandom, Below100IsUniform) {
    NoiseRandom random(7);
    int counts[100] = {};
    constexpr int Draws = 1'000'000;
    for (int i = 0; i < Draws; ++i) {
        const std::uint32_t r = random.Below100();
        ASSERT_LT(r, 100u);
        ++counts[r];
    }
    for (int c : counts)
        EXPECT_NEAR(c, Draws / 100, 400); // about 4 standard deviations
}

// GDI objects made so far by the process (the software GDI), or alive now
// (Windows); nullopt where the system will not say (Wine's GetGuiResources is a
// stub that gives 0).
std::optional<std::size_t> GdiObjectCount() {
#ifdef _WIN32
    const DWORD alive = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    return alive == 0 ? std::nullopt : std::optional<std::size_t>(alive);
#else
    return softgdi::ObjectsMade();
#endif
}

// Ticks as the handler runs them, both views: a frame made, composed, shown and
// let go. Once the first few have filled the pools, no GDI object is made.
TEST(MagnifierTicks, SteadyTicksMakeNoGdiObjects) {
    PatternScreen screen(64, 48);
    TPicture picture;
    const auto tick = [&](int i) {
        MagnifierFrame frame;
        if (i % 3 == 2)
            ComposeNoise(frame, static_cast<std::uint64_t>(i));
        else
            ComposeEnlarged(frame, screen.dc(), {i % 64, 20});
        picture.Assign(frame);
    };
    for (int i = 0; i < 6; ++i)
        tick(i);
    const std::optional<std::size_t> before = GdiObjectCount();
    if (!before)
        GTEST_SKIP() << "the system gives no count of GDI objects";
    for (int i = 6; i < 306; ++i)
        tick(i);
    EXPECT_EQ(GdiObjectCount(), before);
}

// Two frames alive at once, as the shown one and the next: one pen handle per
// colour and one font handle between them, not one each. (Where the system gives
// no count of GDI objects, as under Wine, this is what shows the reuse.)
TEST(MagnifierTicks, FramesShareTheirPenAndFontHandles) {
    PatternScreen screen(64, 48);
    MagnifierFrame shown;
    ComposeEnlarged(shown, screen.dc(), {30, 20});
    MagnifierFrame next;
    ComposeEnlarged(next, screen.dc(), {31, 20});
    EXPECT_EQ(next.Canvas().Pen().Handle(), shown.Canvas().Pen().Handle());
    for (const TColor color : {clBlack, clWhite}) {
        shown.Canvas().Pen().SetColor(color);
        next.Canvas().Pen().SetColor(color);
        EXPECT_EQ(next.Canvas().Pen().Handle(), shown.Canvas().Pen().Handle()) << color;
    }
    ASSERT_NE(shown.Canvas().Font().Handle(), nullptr);
    EXPECT_EQ(next.Canvas().Font().Handle(), shown.Canvas().Font().Handle());
}

TEST(MagnifierFrame, HasTheFrameSizeAndFont) {
    MagnifierFrame frame;
    EXPECT_EQ(frame.Width(), 190);
    EXPECT_EQ(frame.Height(), 130);
    EXPECT_EQ(frame.Canvas().Font().Name(), "Courier New");
    EXPECT_EQ(frame.Canvas().Font().Size(), 10);
    EXPECT_TRUE(frame.Canvas().Font().Bold());
    EXPECT_EQ(frame.Canvas().Font().Height(), 13);
    EXPECT_EQ(frame.Canvas().Brush().Color(), clWhite);
}

} // namespace
