// A label's line height under Qt, which would otherwise take the font's smaller
// typographic extent.
#include "FormsTestSupport.h"

#include <QFontDatabase>

namespace {

using LabelLineTest = FormsTest;

TEST_F(LabelLineTest, LineIsAsHighAsAWindowsLabelInTahoma) {
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        GTEST_SKIP() << "Tahoma is not installed";
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption("Color");
    // usWinAscent + usWinDescent at 11 pixels: 11 + 2.
    EXPECT_EQ(label->Height(), 13);
}

} // namespace
