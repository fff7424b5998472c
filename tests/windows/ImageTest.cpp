#include "WindowsTestSupport.h"

namespace {

class ImageTest : public WindowsTest {
  protected:
    ImageTest() {
        image = new TImage(form);
        image->SetParent(form);
        image->SetBounds(10, 10, 190, 130);
    }

    // The picture: a distinct colour in every pixel.
    static COLORREF ColorAt(int x, int y) { return RGB(x * 12 + 3, y * 17 + 5, (x + y) * 9); }

    void AssignPattern(int width, int height) {
        TBitmap bitmap(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.Canvas().SetPixel(x, y, ColorAt(x, y));
        image->Picture().Assign(bitmap);
    }

    // What the image's window shows now.
    COLORREF Shown(int x, int y) const {
        HWND window = WindowOf(*image);
        HDC dc = GetDC(window);
        const COLORREF color = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return color;
    }

    void Paint() { RedrawWindow(WindowOf(*image), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

    TImage* image = nullptr;
};

// Stretched, each picture pixel becomes a block of whole pixels: no blending,
// every pixel of the control covered.
TEST_F(ImageTest, StretchedPictureIsEnlargedIntoHardEdgedBlocks) {
    image->SetStretch(true);
    AssignPattern(19, 13);
    form->Show();
    Paint();
    HWND window = WindowOf(*image);
    HDC dc = GetDC(window);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 190; ++x)
            ASSERT_EQ(GetPixel(dc, x, y), ColorAt(x / 10, y / 10)) << x << "," << y;
    ReleaseDC(window, dc);
}

TEST_F(ImageTest, UnstretchedPictureSitsTopLeftOnTheBackground) {
    AssignPattern(19, 13);
    form->Show();
    Paint();
    EXPECT_EQ(Shown(0, 0), ColorAt(0, 0));
    EXPECT_EQ(Shown(18, 12), ColorAt(18, 12));
    EXPECT_EQ(Shown(19, 0), clBtnFace);
    EXPECT_EQ(Shown(0, 13), clBtnFace);
    EXPECT_EQ(Shown(189, 129), clBtnFace);
}

// The magnifier's signal tracking: moves over the image, one leave when the
// pointer goes elsewhere, and a move again when it comes back.
TEST_F(ImageTest, MovesOverTheImageAndOneLeaveWhenThePointerGoes) {
    int moves = 0;
    int enters = 0;
    int leaves = 0;
    POINT last{-1, -1};
    image->OnMouseMove = [&](TObject* sender, TShiftState, int x, int y) {
        EXPECT_EQ(sender, image);
        ++moves;
        last = {x, y};
    };
    image->OnMouseEnter = [&](TObject*) { ++enters; };
    image->OnMouseLeave = [&](TObject*) { ++leaves; };
    ShowAndFocus();

    POINT origin{0, 0};
    ClientToScreen(WindowOf(*image), &origin);
    SetCursorPos(origin.x + 50, origin.y + 40);
    ASSERT_TRUE(PumpUntil([&] { return moves > 0; })) << "no move over the image";
    EXPECT_EQ(last.x, 50);
    EXPECT_EQ(last.y, 40);
    EXPECT_EQ(enters, 1);

    SetCursorPos(origin.x + 250, origin.y + 40); // on the form, beside the image
    ASSERT_TRUE(PumpUntil([&] { return leaves > 0; })) << "no leave after the pointer went";
    const int movesBefore = moves;
    SetCursorPos(origin.x + 60, origin.y + 50);
    ASSERT_TRUE(PumpUntil([&] { return moves > movesBefore; })) << "no move after the pointer came back";
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(enters, 2);
}

} // namespace
