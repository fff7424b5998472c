#include "Form1Fixture.h"

#include "core/MagnifierFrame.h"
#include "core/TickReadout.h"

#include <string>

namespace {

std::string Readouts() {
    return Form1->Label5->Caption() + " | " + Form1->Label8->Caption() + " | " + Form1->Label6->Caption() +
           " | " + Form1->Label10->Caption();
}

TEST_F(Form1Test, ShowsTheInitialCaptionsUntilTheFirstTick) {
    EXPECT_EQ(Readouts(), "0 | 000000 | 0 | 0");
    EXPECT_EQ(Form1->Edit1->Text(), "0");
    EXPECT_EQ(Form1->Edit2->Text(), "0");
    EXPECT_EQ(Form1->Edit3->Text(), "");
    EXPECT_EQ(Form1->Edit4->Text(), "");
    EXPECT_TRUE(Picture().Empty());
    // The screen is taken when the window is created, before any tick.
    EXPECT_NE(ScreenDC, nullptr);
}

struct TickCase {
    const char* name;
    POINT pointer;
    const char* originX;
    const char* originY;
    const char* pointerText;
    const char* relativeText;
};

void PrintTo(const TickCase& row, std::ostream* os) {
    *os << row.name;
}

class Form1Tick : public Form1Test, public testing::WithParamInterface<TickCase> {};

// One tick: the four readouts follow the pointer and the pixel under it, and the
// picture is the enlargement of the pixels around it.
TEST_P(Form1Tick, ReadoutsAndPictureFollowThePointer) {
    const TickCase& c = GetParam();
    screen.SetPointer(c.pointer.x, c.pointer.y);
    Form1->Edit1->SetText(c.originX);
    Form1->Edit2->SetText(c.originY);
    Tick();

    const ColorReadout colour = MakeColorReadout(ColorAt(c.pointer.x, c.pointer.y));
    EXPECT_EQ(Form1->Label5->Caption(), colour.ColorText);
    EXPECT_EQ(Form1->Label8->Caption(), colour.WebText);
    EXPECT_EQ(Form1->Label6->Caption(), c.pointerText);
    EXPECT_EQ(Form1->Label10->Caption(), c.relativeText);

    ASSERT_EQ(Picture().Width(), FrameWidth);
    ASSERT_EQ(Picture().Height(), FrameHeight);
    // Block centres away from the ring carry the colours of the source pixels.
    for (int row = 0; row < SourceHeight; ++row) {
        for (int column = 0; column < SourceWidth; ++column) {
            if (row == SourceOffsetY && column >= SourceOffsetX - 1 && column <= SourceOffsetX + 1)
                continue;
            const int x = c.pointer.x - SourceOffsetX + column;
            const int y = c.pointer.y - SourceOffsetY + row;
            const bool onGrid =
                x >= -Origin.x && y >= -Origin.y && x < GridWidth - Origin.x && y < GridHeight - Origin.y;
            EXPECT_EQ(PicturePixel(column * MagnifierScale + 4, row * MagnifierScale + 4),
                      onGrid ? ColorAt(x, y) : clBlack)
                << "block " << column << "," << row;
        }
    }
    EXPECT_EQ(PicturePixel(95, 65), ColorAt(c.pointer.x, c.pointer.y));
    EXPECT_EQ(PicturePixel(87, 57), clBlack);
    EXPECT_EQ(PicturePixel(88, 58), clWhite);
    EXPECT_EQ(PicturePixel(89, 59), clBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Form1Tick,
    testing::Values(TickCase{"Primary", {120, 80}, "0", "0", "120, 80", "120, 80"},
                    TickCase{"WithOrigin", {10, 20}, "100", "-5", "10, 20", "-90, 25"},
                    TickCase{"LeftOfAndAbovePrimary", {-60, -30}, "", "-", "-60, -30", "-60, -30"},
                    TickCase{"AtTheGridCorner", {-100, -50}, "0", "0", "-100, -50", "-100, -50"},
                    TickCase{"OriginXNotANumber", {10, 20}, "5-", "-5", "10, 20", "?, 25"},
                    TickCase{"OriginYNotANumber", {10, 20}, "100", "1-", "10, 20", "-90, ?"}),
    [](const testing::TestParamInfo<TickCase>& row) { return std::string(row.param.name); });

TEST_F(Form1Test, UnconvertibleOriginNeverOpensABox) {
    Form1->Edit1->SetText("--");
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Form1->Label10->Caption(), "?, 0");
}

TEST_F(Form1Test, PointerOverTheMagnifierShowsNoSignalUntilItLeaves) {
    screen.SetPointer(30, 40);
    HoverImage();
    EXPECT_FALSE(SignalPresent);
    Tick();
    EXPECT_EQ(Form1->Label5->Caption(), "No signal!");
    EXPECT_EQ(Form1->Label8->Caption(), "No signal!");
    // Position readouts keep following the pointer.
    EXPECT_EQ(Form1->Label6->Caption(), "30, 40");
    EXPECT_EQ(Form1->Label10->Caption(), "30, 40");
    // The picture is noise: only black and white, with the caption box.
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            const COLORREF c = PicturePixel(x, y);
            ASSERT_TRUE(c == clWhite || c == clBlack);
            white += c == clWhite;
        }
    EXPECT_NEAR(white / 19000.0, 0.51, 0.03);
    EXPECT_EQ(PicturePixel(45, 105), clWhite); // inside the caption's leading blanks

    LeaveImage();
    EXPECT_TRUE(SignalPresent);
    Tick();
    EXPECT_EQ(Form1->Label5->Caption(), MakeColorReadout(ColorAt(30, 40)).ColorText);
    EXPECT_EQ(PicturePixel(95, 65), ColorAt(30, 40));
}

TEST_F(Form1Test, PictureIsACopyThatTheNextTickReplaces) {
    screen.SetPointer(0, 0);
    Tick();
    const COLORREF first = PicturePixel(95, 65);
    screen.SetPointer(1, 0);
    Tick();
    EXPECT_EQ(first, ColorAt(0, 0));
    EXPECT_EQ(PicturePixel(95, 65), ColorAt(1, 0));
}

// The fake screen names its pixels as the X server's damage reports let ours: a
// tick over a screen and pointer that did not change reads only the pixel for the
// readouts and neither draws nor copies the picture; a change under the pointer
// is in the next tick's picture.
TEST_F(Form1Test, ARestingTickOverAnUnchangedScreenDrawsNothing) {
    screen.SetPointer(40, 30);
    Tick();
    screen.ResetCounters();
    Tick();
    EXPECT_EQ(screen.Reads(), 1) << "GetPixel only; the magnifier's frame was never drawn";
    EXPECT_EQ(PicturePixel(95, 65), ColorAt(40, 30));

    screen.SetPixel(41, 30, RGB(9, 8, 7));
    Tick();
    EXPECT_EQ(PicturePixel(105, 65), RGB(9, 8, 7));
    EXPECT_EQ(PicturePixel(95, 65), ColorAt(40, 30));
}

} // namespace
