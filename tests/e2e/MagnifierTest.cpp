// The magnifier of the running program, read back from the screen: the
// enlargement around the pointer, the noise while the pointer is over the
// magnifier itself, and both again on a 192-dpi screen.
//   Magnifier*, RestingMagnifier*, NoSignal*   1280x1024x24
//   HighDpi*                1280x1024x24 at 192 dpi
#include "E2eSupport.h"

#include <cstdlib>
#include <string>

namespace e2e {
namespace {

using Magnifier = ProgramTest;

TEST_F(Magnifier, ShowsTheTenfoldEnlargementAroundThePointerWithTheRing) {
    struct Case {
        const char* what;
        int x, y;
    };
    // Screen 1280x1024; the window covers 0..313 x 0..219, so none of these sees it.
    const Case cases[] = {
        {"inside the screen", 700, 500},
        {"elsewhere inside", 1003, 301},
        {"first column fully on screen", 9, 600},
        {"one column off the left", 8, 600},
        {"on the left edge", 0, 700},
        {"on the top edge", 640, 0},
        {"last row fully on screen", 600, 1017},
        {"one row off the bottom", 600, 1018},
        {"top-right corner", 1279, 0},
        {"bottom-left corner", 0, 1023},
        {"bottom-right corner", 1279, 1023},
    };
    for (const Case& c : cases)
        ExpectFrameFor(
            c.x, c.y, [&] { return PatternEnlargement(c.x, c.y); }, c.what);
}

// A pointer that rests still sees what other clients draw under it, and what the
// program's own window draws there: neither moves the pointer.
class RestingMagnifier : public ProgramTest {
  protected:
    // Waits until the magnifier shows the screen around (px, py) as it is now,
    // and that is not what it showed before.
    void ExpectScreenShownAgain(int px, int py, const Image& before, const char* what) {
        Image got, wanted;
        const bool shown = WaitFor(UpdateBound, [&] {
            wanted = ScreenEnlargement(px, py);
            got = Frame();
            return got == wanted && got != before;
        });
        EXPECT_TRUE(shown) << what << ": " << Differences(got, wanted);
    }
};

TEST_F(RestingMagnifier, ChangesByOtherClientsAreShown) {
    ExpectFrameFor(
        1003, 301, [&] { return PatternEnlargement(1003, 301); }, "resting");
    const Image before = Frame();
    x.CreateWindow(998, 298, 8, 5, Rgb{0xC81E28}, "cover");
    ExpectScreenShownAgain(1003, 301, before, "a window opened over part of the area");
    const Image covered = Frame();
    x.CreateWindow(1001, 300, 3, 2, Rgb{0x14DC5A}, "cover 2");
    ExpectScreenShownAgain(1003, 301, covered, "a second window over the first");
}

TEST_F(RestingMagnifier, TheProgramsOwnFieldIsShownAsItChanges) {
    // The origin's x field: with no window manager the keys go where the pointer is.
    const int px = geometry.x + 8 + 26 + 31, py = geometry.y + 65 + 16 + 10;
    ExpectFrameFor(
        px, py, [&] { return ScreenEnlargement(px, py); }, "over the field");
    const Image before = Frame();
    ASSERT_EQ(std::system("xdotool click 1 key End type --delay 20 -- 8888"), 0);
    ExpectScreenShownAgain(px, py, before, "typed text under the pointer");
}

// Each readout on its own: a readout that stopped following would hide behind the
// others changing.
struct Readout {
    const char* name;
    int top; // in the window, 96-dpi pixels; each is one 13-pixel line of text
};
constexpr Readout ReadoutRows[] = {{"colour", 8}, {"position", 27}, {"web colour", 46}};

Image Line(const Image& readouts, const Readout& r) {
    Image line{readouts.width, 13, {}};
    const auto first = readouts.pixels.begin() + (r.top - ReadoutTop) * readouts.width;
    line.pixels.assign(first, first + line.width * line.height);
    return line;
}

TEST_F(Magnifier, ReadoutsFollowThePointer) {
    // The park and this point differ in colour and in both coordinates.
    const Image atPark = Readouts();
    ExpectFrameFor(
        1003, 301, [&] { return PatternEnlargement(1003, 301); }, "away");
    for (const Readout& r : ReadoutRows)
        EXPECT_TRUE(WaitFor(UpdateBound, [&] { return Line(Readouts(), r) != Line(atPark, r); }))
            << "the " << r.name << " readout did not change when the pointer moved";

    // Back where it was, the readouts are what they were.
    ExpectFrameFor(
        ParkX, ParkY, [&] { return PatternEnlargement(ParkX, ParkY); }, "back");
    EXPECT_TRUE(WaitFor(UpdateBound, [&] { return Readouts() == atPark; }))
        << "the readouts differ from the first time at the same place: " << Differences(Readouts(), atPark);
}

using NoSignal = ProgramTest;

// The first frame seen without the ring (and unlike an earlier one): noise or not,
// it is judged as a whole afterwards, so a failure says what was wrong with it.
Image FirstFrameWithoutRing(const std::function<Image()>& frame, std::chrono::milliseconds bound,
                            const Image* unlike = nullptr) {
    Image got;
    WaitFor(bound, [&] {
        got = frame();
        return !HasRing(got, 1) && (!unlike || got != *unlike);
    });
    return got;
}

void ExpectNoise(const Image& frame, const char* which) {
    const NoiseVerdict v = AnalyseNoise(frame);
    EXPECT_TRUE(v.onlyBlackAndWhite) << which << ": noise is black and white only";
    EXPECT_GE(v.whiteOutsideCaption, 0.47) << which;
    EXPECT_LE(v.whiteOutsideCaption, 0.55) << which;
    const int boxArea = (CaptionRight - CaptionLeft + 1) * (CaptionBottom - CaptionTop + 1);
    EXPECT_TRUE(v.captionBorderWhite)
        << which << ": the caption's white box is not at image (40, 100) to (151, 114):"
        << Sketch(frame, CaptionLeft - 2, CaptionTop - 2, 116, 19);
    EXPECT_GT(v.captionBlackPixels, 50) << which << ": no caption text in the box";
    EXPECT_LT(v.captionBlackPixels, boxArea / 2) << which << ": the caption box is not white";
}

TEST_F(NoSignal, OverTheMagnifierItShowsFreshNoiseWithTheCaption) {
    ASSERT_TRUE(x.MovePointer(ImageLeft + 95, ImageTop + 65));
    const auto frame = [&] { return Frame(); };
    const Image first = FirstFrameWithoutRing(frame, UpdateBound);
    ASSERT_FALSE(HasRing(first, 1)) << "the magnifier still shows the enlargement with the pointer over it";
    ExpectNoise(first, "first frame");

    const Image second = FirstFrameWithoutRing(frame, UpdateBound, &first);
    EXPECT_NE(second, first) << "the noise stays the same from frame to frame";
    ExpectNoise(second, "a later frame");
}

TEST_F(NoSignal, TheMagnifiersOwnPixelsDecideBetweenNoiseAndSignal) {
    struct Case {
        const char* what;
        int x, y;
        bool noise;
    };
    // The magnifier covers screen 113..302 x 16..145.
    const Case cases[] = {
        {"its top-left pixel", 113, 16, true},      {"left of it", 112, 16, false},
        {"its bottom-right pixel", 302, 145, true}, {"below it", 302, 146, false},
        {"its top-right pixel", 302, 16, true},     {"above it", 302, 15, false},
        {"its bottom-left pixel", 113, 145, true},  {"right of the bottom-right", 303, 145, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(x.MovePointer(c.x, c.y));
        Image got;
        const bool shown = WaitFor(UpdateBound, [&] {
            got = Frame();
            return c.noise ? AnalyseNoise(got).LooksLikeNoise() : HasRing(got, 1);
        });
        EXPECT_TRUE(shown) << "pointer at " << c.x << "," << c.y << ": expected "
                           << (c.noise ? "noise" : "the enlargement with its ring")
                           << Sketch(got, 80, 50, 30, 30);
    }
    // And the enlargement is exact again once the pointer is away.
    ExpectFrameFor(
        ParkX, ParkY, [&] { return PatternEnlargement(ParkX, ParkY); }, "away again");
}

// Xft.dpi 192 on a 192-dpi server: the toolkit scales the window by 2, and the
// picture is stretched without smoothing, every source pixel a 20x20 block.
class HighDpi : public ProgramTest {
  protected:
    void BeforeStart() override {
        x.SetResources("Xft.dpi:\t192\n");
        scale = 2;
    }
};

TEST_F(HighDpi, TheMagnifierShowsTwentyPixelBlocksWithTheRing) {
    ExpectFrameFor(
        ParkX, ParkY, [&] { return PatternEnlargement(ParkX, ParkY); }, "inside the screen");
    ExpectFrameFor(
        1279, 1023, [&] { return PatternEnlargement(1279, 1023); }, "bottom-right corner");
    ExpectFrameFor(
        650, 0, [&] { return PatternEnlargement(650, 0); }, "top edge, just right of the window");
}

// The 628x440 client area itself is checked by the fixture before any test runs.
TEST_F(HighDpi, TheWindowStaysAtTheCornerAndFixedAtItsNewSize) {
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    const auto hints = x.GetProperty(window, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(hints);
    const std::vector<std::uint32_t> h = hints->Cardinals();
    ASSERT_GE(h.size(), 9u);
    EXPECT_EQ(h[5], 628u) << "minimum width";
    EXPECT_EQ(h[6], 440u) << "minimum height";
    EXPECT_EQ(h[7], 628u) << "maximum width";
    EXPECT_EQ(h[8], 440u) << "maximum height";
}

} // namespace
} // namespace e2e
