// Labels as Windows lays them out, in the window font the main window was drawn
// with.
#include "FormsTestSupport.h"

namespace {

// Tahoma at a character height of 11 pixels, as Windows lays it out: the sizes
// the main window's layout was drawn with. Under Wine's Tahoma the widths are
// those the test measures itself; -1: a blank's width, which stands in for an
// empty caption.
struct LabelSize {
    const char* name;
    const char* caption;
    int width, height;
};

class LabelSizeTest : public FormsTest, public testing::WithParamInterface<LabelSize> {};

TEST_P(LabelSizeTest, AutoSizedLabelIsAsBigAsItsCaption) {
    const LabelSize& row = GetParam();
    form->Font().SetName("Tahoma");
    form->Font().SetHeight(11);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(8, 8, 100, 100);
    label->SetCaption("before");
    label->SetCaption(row.caption);

    const TahomaMetrics tahoma;
    const int width = row.width < 0         ? tahoma.Width(" ")
                      : tahoma.WindowsOwn() ? row.width
                                            : tahoma.Width(row.caption);
    EXPECT_EQ(label->Width(), width);
    EXPECT_EQ(label->Height(), row.height);
    EXPECT_EQ(PlaceOf(WindowOf(*label)), (RECT{8, 8, 8 + width, 8 + row.height}));
    EXPECT_EQ(TextOf(WindowOf(*label)), forms_win32::Widen(row.caption));
}

INSTANTIATE_TEST_SUITE_P(Tahoma11, LabelSizeTest,
                         testing::Values(LabelSize{"Color", "Color", 25, 13}, LabelSize{"Digit", "0", 6, 13},
                                         LabelSize{"XY", "X, Y", 19, 13}, LabelSize{"Web", "WEB", 22, 13},
                                         LabelSize{"WebInitial", "000000", 36, 13},
                                         LabelSize{"ToJump", "Для перехода", 72, 13},
                                         LabelSize{"PressEnter", "нажми ENTER", 67, 13},
                                         LabelSize{"EmptyKeepsABlank", "", -1, 13}),
                         RowName());

} // namespace
