// The window as the user sees it: every control where it belongs, with its
// parent, size, text and place in the tab order.
#include "Form1Fixture.h"

#include "core/MagnifierGeometry.h"

#include <QApplication>
#include <QKeyEvent>

#include <string>

namespace {

// What one control must look like. Left and top count from the parent named in the row, not from
// the window. The text is empty for controls that TextOf knows no text for.
struct ControlRow {
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* text;
};

void PrintTo(const ControlRow& row, std::ostream* os) {
    *os << row.name;
}

// Reads the text through whichever class the component turns out to be. Other classes, here the
// panel and the image, give an empty string, so their rows must have an empty text as well.
std::string TextOf(TComponent* component) {
    if (auto* label = dynamic_cast<TLabel*>(component))
        return label->Caption();
    if (auto* edit = dynamic_cast<TEdit*>(component))
        return edit->Text();
    if (auto* group = dynamic_cast<TGroupBox*>(component))
        return group->Caption();
    return "";
}

class Form1Layout : public Form1Test, public testing::WithParamInterface<ControlRow> {};

TEST_P(Form1Layout, ControlIsInPlace) {
    const ControlRow& row = GetParam();
    // The cast gives null both for a name that is not found and for a component that is not a
    // control, so the assertion below covers both before the pointer is used.
    auto* control = dynamic_cast<TControl*>(Form1->FindComponent(row.name));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    // The form is recognised by its address and the other parents by their names, so a row that
    // says "Form1" means this very window.
    const std::string parent = control->Parent() == Form1 ? "Form1" : control->Parent()->Name();
    EXPECT_EQ(parent, row.parent);
    EXPECT_EQ(control->Left(), row.left);
    EXPECT_EQ(control->Top(), row.top);
    // Labels size themselves to their text; the font here is a close but not
    // identical cut of the design's, so their widths may differ by a few pixels.
    if (dynamic_cast<TLabel*>(control)) {
        // A label listed as 25 wide passes from 22 to 28.
        EXPECT_NEAR(control->Width(), row.width, 3);
    } else {
        EXPECT_EQ(control->Width(), row.width);
    }
    // The tolerance is for widths alone: a label's height must match exactly, like that of the
    // other controls.
    EXPECT_EQ(control->Height(), row.height);
    EXPECT_EQ(TextOf(control), row.text);
    // The widget is where the control says, inside its parent's client area.
    const QWidget* widget = WidgetOf(*control);
    // isVisibleTo asks whether the widget would show if the form did, so the answer does not
    // depend on the form having been shown.
    EXPECT_TRUE(widget->isVisibleTo(WidgetOf(*Form1)));
}

// The image's size comes from the magnifier's own constants, so this row follows them when they
// change, while the panel around it is given in plain numbers and would have to be changed by
// hand.
INSTANTIATE_TEST_SUITE_P(Controls, Form1Layout,
                         testing::Values(ControlRow{"Label1", "Form1", 8, 8, 25, 13, "Color"},
                                         ControlRow{"Label5", "Form1", 39, 8, 6, 13, "0"},
                                         ControlRow{"Label2", "Form1", 8, 27, 19, 13, "X, Y"},
                                         ControlRow{"Label6", "Form1", 39, 27, 6, 13, "0"},
                                         ControlRow{"Label4", "Form1", 8, 46, 22, 13, "WEB"},
                                         ControlRow{"Label8", "Form1", 39, 46, 36, 13, "000000"},
                                         ControlRow{"Panel1", "Form1", 111, 14, 195, 134, ""},
                                         ControlRow{"Image1", "Panel1", 2, 2, FrameWidth, FrameHeight, ""},
                                         ControlRow{"GroupBox1", "Form1", 8, 65, 97, 88, "DISPCOORD"},
                                         ControlRow{"Label3", "GroupBox1", 11, 19, 6, 13, "X"},
                                         ControlRow{"Edit1", "GroupBox1", 26, 16, 63, 21, "0"},
                                         ControlRow{"Label7", "GroupBox1", 11, 46, 6, 13, "Y"},
                                         ControlRow{"Edit2", "GroupBox1", 26, 43, 63, 21, "0"},
                                         ControlRow{"Label9", "GroupBox1", 11, 68, 19, 13, "X, Y"},
                                         ControlRow{"Label10", "GroupBox1", 42, 68, 6, 13, "0"},
                                         ControlRow{"GroupBox2", "Form1", 8, 159, 298, 50, "Переход"},
                                         ControlRow{"Label11", "GroupBox2", 11, 19, 6, 13, "X"},
                                         ControlRow{"Edit3", "GroupBox2", 26, 16, 71, 21, ""},
                                         ControlRow{"Label12", "GroupBox2", 106, 19, 6, 13, "Y"},
                                         ControlRow{"Edit4", "GroupBox2", 118, 16, 71, 21, ""},
                                         ControlRow{"Label13", "GroupBox2", 213, 13, 72, 13, "Для перехода"},
                                         ControlRow{"Label14", "GroupBox2", 213, 27, 67, 13, "нажми ENTER"}),
                         [](const testing::TestParamInfo<ControlRow>& row) {
                             // Control names are unique and made of letters and digits, so they
                             // can serve as test names unchanged.
                             return std::string(row.param.name);
                         });

TEST_F(Form1Test, WindowProperties) {
    EXPECT_EQ(Form1->Caption(), "Tivorel");
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Top(), 0);
    // The client size leaves out the title bar and the border, so it does not depend on how the
    // platform draws them.
    EXPECT_EQ(Form1->ClientWidth(), 314);
    EXPECT_EQ(Form1->ClientHeight(), 220);
    EXPECT_EQ(Form1->BorderStyle(), bsSingle);
    // The whole set is compared, so a minimize or maximize button added next to the system menu
    // fails here.
    EXPECT_EQ(Form1->BorderIcons(), TBorderIcons{biSystemMenu});
    EXPECT_EQ(Form1->FormStyle(), fsStayOnTop);
    EXPECT_EQ(Form1->Color(), clBtnFace);
    EXPECT_EQ(Form1->Font().Name(), "Tahoma");
    // The height is in pixels, not in points.
    EXPECT_EQ(Form1->Font().Height(), 11);
    EXPECT_TRUE(Form1->Image1->Stretch());
    EXPECT_EQ(Form1->Panel1->BevelInner(), bvLowered);
    EXPECT_EQ(Form1->Panel1->BevelOuter(), bvLowered);
    EXPECT_EQ(Form1->Timer1->Interval(), 1u);
    EXPECT_TRUE(Form1->Timer1->Enabled());
    // Every control takes the window's font.
    EXPECT_EQ(Form1->Label13->Font().Name(), "Tahoma");
    // Label13 and Edit4 sit inside GroupBox2, so the font has to come down through the group box
    // and not just to the form's direct children.
    EXPECT_EQ(Form1->Edit4->Font().Height(), 11);
}

// Tab order is counted separately within each parent: the panel and the group boxes are 0 to 2 on
// the form, and the fields start again at 0 in each group box.
TEST_F(Form1Test, TabOrder) {
    EXPECT_EQ(Form1->Panel1->TabOrder(), 0);
    EXPECT_EQ(Form1->GroupBox1->TabOrder(), 1);
    EXPECT_EQ(Form1->GroupBox2->TabOrder(), 2);
    EXPECT_EQ(Form1->Edit1->TabOrder(), 0);
    EXPECT_EQ(Form1->Edit2->TabOrder(), 1);
    EXPECT_EQ(Form1->Edit3->TabOrder(), 0);
    EXPECT_EQ(Form1->Edit4->TabOrder(), 1);
    // Tab from the first field visits the others in that order, and wraps round.
    Form1->Show();
    // Qt has a focus widget only while one of the application's windows is active, so the form is
    // activated before the focus is set.
    QApplication::setActiveWindow(WidgetOf(*Form1));
    Form1->Edit1->SetFocus();
    // Starting from Edit1, these are the fields after each of four Tabs. Panel1 comes first on the
    // form but holds only the image, so the way round skips it.
    const TEdit* expected[] = {Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit1};
    for (const TEdit* next : expected) {
        // Read anew in each round, because the Tab must go to the widget that the previous one
        // moved the focus to.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(focused, &tab);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(*next));
    }
}

} // namespace
