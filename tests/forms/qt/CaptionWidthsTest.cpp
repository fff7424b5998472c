// A label measures a readout by adding up kept widths rather than by shaping it;
// the width must be the shaped one to the pixel, in every font and at every scale
// (ctest runs these again at a device pixel ratio of 2).
#include "qt/CaptionWidths.h"
#include "FormsTestSupport.h"
#include "forms/Label.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <span>

namespace {

using forms_qt::CaptionWidths;
using forms_qt::ShapedAdvance;

// What the readouts show, and what the kept widths must be exact for: pairs
// that kern in common fonts ("AA", "FA", "11", "F,", " A") among them.
const char* const Readouts[] = {
    "0",         "255, 255, 255", "0, 0, 0", "1, 11, 111", "1920, 1080", "-1, -1",      "-1920, -1080",
    "FFFFFF",    "AAAAAA",        "DADAFA",  "0A1B2C",     "F0F0F0",     "BCDEF1",      "No signal!",
    "  1 ,  - ", "1,1",           "-",       ", ",         " ",          "11111111111", "A A F, FA",
};
// Anything else is shaped.
const char* const Others[] = {"Color",  "X, Y", "WEB",   "Для перехода", "нажми ENTER",
                              "ff00aa", "1.5",  "AV To", "0\u0301",      "No signal?"};

struct FontRow {
    std::string name;
    const char* family;
    int pixels;
    bool bold;
    // The font kerns some pairs of the readouts' characters, which the sums must carry.
    bool kerns;
};

void PrintTo(const FontRow& row, std::ostream* out) {
    *out << row.name;
}

class CaptionWidthsTest : public FormsTest, public testing::WithParamInterface<FontRow> {
  protected:
    CaptionWidthsTest() {
        label = new TLabel(form);
        label->SetParent(form);
        label->Font().SetName(GetParam().family);
        label->Font().SetHeight(GetParam().pixels);
        label->Font().SetBold(GetParam().bold);
        widget = probe::WidgetOf(*label);
    }

    // The form's font is tried whatever the system shows in its place; the others
    // only where they are installed.
    void SetUp() override {
        if (GetParam().kerns && !QFontDatabase::families().contains(QString::fromUtf8(GetParam().family)))
            GTEST_SKIP() << GetParam().family << " is not installed";
    }

    TLabel* label = nullptr;
    QWidget* widget = nullptr;
};

TEST_P(CaptionWidthsTest, ReadoutsAddUpToTheirShapedAdvance) {
    CaptionWidths widths(widget->font(), widget);
    // Twice: the second time every width is kept and the sums are no longer checked.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* caption : Readouts) {
            SCOPED_TRACE(caption);
            const QString text = QString::fromUtf8(caption);
            const std::optional<int> advance = widths.Advance(text);
            ASSERT_TRUE(advance) << "the readouts' font is shaped: its sums did not match";
            EXPECT_EQ(*advance, ShapedAdvance(text, widget->font(), widget));
            EXPECT_EQ(qRound(*advance / 64.0), widget->fontMetrics().horizontalAdvance(text));
        }
    }
}

TEST_P(CaptionWidthsTest, OtherCharactersAreShaped) {
    CaptionWidths widths(widget->font(), widget);
    for (const char* caption : Others)
        EXPECT_FALSE(widths.Advance(QString::fromUtf8(caption))) << caption;
    EXPECT_FALSE(widths.Advance(QString())) << "an empty caption is the label's own case";
}

TEST_P(CaptionWidthsTest, LabelIsAsWideAsItsShapedCaption) {
    for (const auto& captions :
         {std::span<const char* const>(Readouts), std::span<const char* const>(Others)}) {
        for (const char* caption : captions) {
            SCOPED_TRACE(caption);
            label->SetCaption(caption);
            EXPECT_EQ(label->Width(), widget->fontMetrics().horizontalAdvance(QString::fromUtf8(caption)));
        }
    }
}

// Without kerning among the readouts' characters the pairs would go untried.
class KerningFontTest : public CaptionWidthsTest {};

TEST_P(KerningFontTest, KernsTheReadouts) {
    const QFont font = widget->font();
    int kerned = 0;
    for (const char* caption : Readouts) {
        const QString text = QString::fromUtf8(caption);
        int unkerned = 0;
        for (const QChar character : text)
            unkerned += ShapedAdvance(QString(character), font, widget);
        kerned += ShapedAdvance(text, font, widget) != unkerned;
    }
    EXPECT_GT(kerned, 0);
}

// Tahoma is the form's font (or what the system puts in its place); the others
// kern pairs of digits, hex letters, commas and blanks.
const FontRow KerningFonts[] = {{"DejaVuSans11", "DejaVu Sans", 11, false, true},
                                {"LiberationSans11", "Liberation Sans", 11, false, true},
                                {"LiberationSans20", "Liberation Sans", 20, true, true}};
INSTANTIATE_TEST_SUITE_P(Fonts, CaptionWidthsTest,
                         testing::Values(FontRow{"Tahoma11", "Tahoma", 11, false, false},
                                         FontRow{"Tahoma11Bold", "Tahoma", 11, true, false},
                                         FontRow{"Tahoma15", "Tahoma", 15, false, false}, KerningFonts[0],
                                         KerningFonts[1], KerningFonts[2]),
                         RowName());
INSTANTIATE_TEST_SUITE_P(Fonts, KerningFontTest, testing::ValuesIn(KerningFonts), RowName());

} // namespace
