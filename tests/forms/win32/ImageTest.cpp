// The pointer over an image, moved through the system as the user moves it.
#include "FormsTestSupport.h"

namespace {

class ImagePointerTest : public FormsTest {
  protected:
    ImagePointerTest() {
        image = new TImage(form);
        image->SetParent(form);
        image->SetBounds(10, 10, 190, 130);
    }

    TImage* image = nullptr;
};

// The magnifier's signal tracking: moves over the image, one leave when the
// pointer goes elsewhere, and a move again when it comes back.
TEST_F(ImagePointerTest, MovesOverTheImageAndOneLeaveWhenThePointerGoes) {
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


// The leave tracking can end without a WM_MOUSELEAVE (another TrackMouseEvent
// cancels it, say). The next move over the image must arm it again, or the
// leave never comes and the magnifier keeps showing no signal.
TEST_F(ImagePointerTest, LeaveStillComesAfterTheTrackingWasCancelled) {
    int moves = 0;
    int enters = 0;
    int leaves = 0;
    image->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
    image->OnMouseEnter = [&](TObject*) { ++enters; };
    image->OnMouseLeave = [&](TObject*) { ++leaves; };
    ShowAndFocus();
    POINT origin{0, 0};
    ClientToScreen(WindowOf(*image), &origin);

    SetCursorPos(origin.x + 50, origin.y + 40);
    ASSERT_TRUE(PumpUntil([&] { return moves > 0; })) << "no move over the image";
    TRACKMOUSEEVENT cancel{sizeof cancel, TME_CANCEL | TME_LEAVE, WindowOf(*image), 0};
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    Application->ProcessMessages();

    const int movesBefore = moves;
    SetCursorPos(origin.x + 70, origin.y + 60);
    ASSERT_TRUE(PumpUntil([&] { return moves > movesBefore; })) << "no second move over the image";
    SetCursorPos(origin.x + 250, origin.y + 40); // on the form, beside the image
    ASSERT_TRUE(PumpUntil([&] { return leaves > 0; })) << "no leave after the pointer went";
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

} // namespace
