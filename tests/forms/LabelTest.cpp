/*
 * Checks how a label's size and shown text follow its caption, comparing what the control reports
 * with what the probe reads from its window. The fixture places the label at 39, 8, and the size
 * tests expect that corner to stay put.
 */
#include "FormsTestSupport.h"
#include "forms/Label.h"

namespace {

using probe::Place;

class LabelTest : public FormsTest {
  protected:
    LabelTest() {
        label = new TLabel(form);
        label->SetParent(form);
        label->SetLeft(39);
        label->SetTop(8);
    }

    TLabel* label = nullptr;
};

TEST_F(LabelTest, AutoSizeFollowsTheCaptionBothWays) {
    label->SetCaption("0");
    const int narrow = label->Width();
    const int height = label->Height();
    label->SetCaption("255, 255, 255");
    const int wide = label->Width();
    label->SetCaption("0");

    EXPECT_GT(narrow, 0);
    // The long caption has 13 characters against one, so a factor of three leaves room for narrow
    // commas and blanks.
    EXPECT_GT(wide, 3 * narrow);
    EXPECT_EQ(label->Width(), narrow);
    EXPECT_EQ(label->Height(), height);
    EXPECT_EQ(label->Left(), 39);
    EXPECT_EQ(label->Top(), 8);
    EXPECT_EQ(probe::PlaceOf(*label), (Place{39, 8, narrow, height}));
}

TEST_F(LabelTest, WithoutAutoSizeTheBoundsStay) {
    // Automatic sizing goes off before the bounds are set, so that the caption set last has no say
    // in them.
    label->SetAutoSize(false);
    label->SetBounds(39, 8, 50, 20);
    label->SetCaption("No signal! No signal! No signal!");
    EXPECT_EQ(probe::PlaceOf(*label), (Place{39, 8, 50, 20}));
}

TEST_F(LabelTest, CaptionIsShownAsUtf8) {
    for (const char* caption : {"Для перехода", "нажми ENTER", "No signal!", ""}) {
        label->SetCaption(caption);
        EXPECT_EQ(probe::ShownText(*label), caption);
        EXPECT_EQ(label->Caption(), caption);
    }
    EXPECT_GT(label->Width(), 0) << "an empty label keeps the width of a blank";
}

} // namespace
