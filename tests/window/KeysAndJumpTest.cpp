// Typing into the coordinate fields and jumping with Enter, through real key
// events on the fields' widgets.
#include "Form1Fixture.h"

#include <QKeyEvent>

#include <climits>
#include <string>

namespace {

// One keystroke as Qt delivers it. The text is what a character key would insert; Home and Delete
// carry an empty one.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

class CoordinateFieldsTest : public Form1Test {
  protected:
    // sendEvent delivers synchronously, so the event can live on the stack and its effect on the
    // field is there to check when the call returns.
    void Press(TEdit* edit, const Key& k, bool autoRepeat = false) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, autoRepeat);
        QCoreApplication::sendEvent(WidgetOf(*edit), &press);
    }
    void Release(TEdit* edit, const Key& k, bool autoRepeat = false) {
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text, autoRepeat);
        QCoreApplication::sendEvent(WidgetOf(*edit), &release);
    }
    void Type(TEdit* edit, const Key& k) {
        Press(edit, k);
        Release(edit, k);
    }
    // Sends a press and a release for each character. The key code is Key_unknown, so the field
    // can go only by the text. One char makes one QChar, so the text must be ASCII; the ж case
    // builds its own QString.
    void TypeText(TEdit* edit, const std::string& text) {
        for (char c : text)
            Type(edit, {Qt::Key_unknown, Qt::NoModifier, QString(QChar(c))});
    }
    // Return on the main block and Enter on the keypad are different key codes in Qt, though both
    // carry "\r".
    static Key Enter() { return {Qt::Key_Return, Qt::NoModifier, "\r"}; }
    static Key KeypadEnter() { return {Qt::Key_Enter, Qt::KeypadModifier, "\r"}; }

    // Takes the fields in the order of Edit1 to Edit4, the same order as the fields arrays of the
    // case tables below. An X is the sum of the first and third, a Y that of the second and
    // fourth.
    void SetFields(const char* originX, const char* originY, const char* offsetX, const char* offsetY) {
        Form1->Edit1->SetText(originX);
        Form1->Edit2->SetText(originY);
        Form1->Edit3->SetText(offsetX);
        Form1->Edit4->SetText(offsetY);
    }
    POINT Pointer() const { return screen.Pointer(); }
};

// One key and whether a field lets it change the text. With passes false the field must still read
// "12" afterwards.
struct FilterCase {
    const char* name;
    Key key;
    bool passes;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// row type. A failing case is then reported by its name.
void PrintTo(const FilterCase& row, std::ostream* os) {
    *os << row.name;
}

class KeyFilter : public CoordinateFieldsTest, public testing::WithParamInterface<FilterCase> {};

// Each field starts as "12"; a key that passes is inserted at the end (or, for
// Backspace, removes the last digit).
TEST_P(KeyFilter, AppliesToEveryField) {
    const FilterCase& c = GetParam();
    for (TEdit* edit : {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4}) {
        // Starting afresh for each field keeps the expectation simple: Digit0 gives "120",
        // Backspace "1", and a refused letter leaves "12".
        edit->SetText("12");
        WidgetOf(*edit)->setFocus();
        Type(edit, c.key);
        std::string expected = "12";
        if (c.passes)
            expected = c.key.key == Qt::Key_Backspace ? "1" : "12" + c.key.text.toStdString();
        EXPECT_EQ(edit->Text(), expected) << edit->Name();
    }
}

// The last argument makes the row's name part of the test's name. GoogleTest takes only unique
// names of letters, digits and underscores there, hence "Blank" and "Plus" and not the characters
// themselves.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFilter,
    testing::Values(FilterCase{"Digit0", {Qt::Key_0, Qt::NoModifier, "0"}, true},
                    FilterCase{"Digit9", {Qt::Key_9, Qt::NoModifier, "9"}, true},
                    FilterCase{"Minus", {Qt::Key_Minus, Qt::NoModifier, "-"}, true},
                    FilterCase{"Backspace", {Qt::Key_Backspace, Qt::NoModifier, "\b"}, true},
                    FilterCase{"Letter", {Qt::Key_A, Qt::NoModifier, "a"}, false},
                    FilterCase{"CapitalLetter", {Qt::Key_A, Qt::ShiftModifier, "A"}, false},
                    FilterCase{"Blank", {Qt::Key_Space, Qt::NoModifier, " "}, false},
                    FilterCase{"Plus", {Qt::Key_Plus, Qt::ShiftModifier, "+"}, false},
                    FilterCase{"Enter", {Qt::Key_Return, Qt::NoModifier, "\r"}, false},
                    FilterCase{"CtrlV", {Qt::Key_V, Qt::ControlModifier, "\x16"}, false},
                    FilterCase{"Cyrillic", {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ж")}, false}),
    [](const testing::TestParamInfo<FilterCase>& row) { return std::string(row.param.name); });

// The key filter looks at the character and not at its position. Whether the whole text is a
// number is decided when Enter is pressed, as the FailedJump cases show.
TEST_F(CoordinateFieldsTest, MinusIsAcceptedAnywhere) {
    Form1->Edit3->SetText("");
    TypeText(Form1->Edit3, "5-5--");
    EXPECT_EQ(Form1->Edit3->Text(), "5-5--");
}

// Home puts the cursor before the "1" and Delete removes it, so "123" becomes "23". A filter that
// swallowed keys without text would break this.
TEST_F(CoordinateFieldsTest, NonCharacterKeysStillEdit) {
    Form1->Edit1->SetText("123");
    WidgetOf(*Form1->Edit1)->setFocus();
    Type(Form1->Edit1, {Qt::Key_Home, Qt::NoModifier, ""});
    Type(Form1->Edit1, {Qt::Key_Delete, Qt::NoModifier, ""});
    EXPECT_EQ(Form1->Edit1->Text(), "23");
}

// The fields to fill in and where the pointer must end up, after it has been kept on the screen.
struct JumpCase {
    const char* name;
    const char* fields[4];
    POINT target;
};

void PrintTo(const JumpCase& row, std::ostream* os) {
    *os << row.name;
}

class Jump : public CoordinateFieldsTest, public testing::WithParamInterface<JumpCase> {};

// An empty or lone "-" offset counts as 0. In OriginPlusOffsets X is 100 - 30 = 70 and Y is 200 +
// 15 = 215. In the overflow case 2147483647 + 1 wraps to -2147483648, and the screen's left edge
// holds the pointer at -100.
TEST_P(Jump, EnterInEitherJumpFieldMovesThePointer) {
    const JumpCase& c = GetParam();
    // Two fields and two Enter keys make four jumps for each case.
    for (TEdit* edit : {Form1->Edit3, Form1->Edit4}) {
        for (const Key& enter : {Enter(), KeypadEnter()}) {
            // No case has 33, 44 as its target, so a jump that does nothing cannot pass, not even
            // after a good one in the round before.
            screen.SetPointer(33, 44);
            SetFields(c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
            Type(edit, enter);
            EXPECT_EQ(Pointer().x, c.target.x) << edit->Name();
            EXPECT_EQ(Pointer().y, c.target.y) << edit->Name();
            EXPECT_TRUE(boxes.empty());
            // The jump changes no field.
            EXPECT_EQ(Form1->Edit3->Text(), c.fields[2]);
        }
    }
}

// The fake screen spans x -100..299 and y -50..249, and keeps the pointer on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Jump,
    testing::Values(JumpCase{"InitialFields", {"0", "0", "", ""}, {0, 0}},
                    JumpCase{"MinusOffsetsGoToTheOrigin", {"25", "-40", "-", "-"}, {25, -40}},
                    JumpCase{"OriginPlusOffsets", {"100", "200", "-30", "15"}, {70, 215}},
                    JumpCase{"LeftOfThePrimary", {"-90", "0", "-5", "-45"}, {-95, -45}},
                    JumpCase{"ExtremeValuesCancel", {"2147483647", "0", "-2147483547", "1"}, {100, 1}},
                    JumpCase{
                        "OverflowWrapsLeftAndStaysOnScreen", {"2147483647", "10", "1", "10"}, {-100, 20}}),
    [](const testing::TestParamInfo<JumpCase>& row) { return std::string(row.param.name); });

TEST_F(CoordinateFieldsTest, NoJumpForOtherKeysOrOtherFields) {
    SetFields("100", "200", "-30", "15");
    screen.SetPointer(1, 2);
    // The digit is accepted and turns "-30" into "-305", but editing an offset does not move the
    // pointer; only Enter does.
    Type(Form1->Edit3, {Qt::Key_5, Qt::NoModifier, "5"});
    Type(Form1->Edit4, {Qt::Key_Space, Qt::NoModifier, " "});
    Type(Form1->Edit1, Enter());
    Type(Form1->Edit2, KeypadEnter());
    EXPECT_EQ(Pointer().x, 1);
    EXPECT_EQ(Pointer().y, 2);
    // Counting the moves also rules out a jump that went somewhere and came back.
    EXPECT_EQ(screen.Moves(), 0);
}

// Plays a key held down: one real press, four auto-repeat presses with an auto-repeat release
// before each, then the real release. Only one jump may come of it, to 10 + 1 and 20 + 2.
TEST_F(CoordinateFieldsTest, HeldEnterJumpsOnce) {
    SetFields("10", "20", "1", "2");
    for (int i = 0; i < 5; ++i) {
        Press(Form1->Edit3, Enter(), i > 0);
        if (i < 4)
            Release(Form1->Edit3, Enter(), true); // auto-repeat pairs
    }
    Release(Form1->Edit3, Enter());
    EXPECT_EQ(screen.Moves(), 1);
    EXPECT_EQ(Pointer().x, 11);
    EXPECT_EQ(Pointer().y, 22);
}

// The field contents and the one text the error box must quote.
struct FailureCase {
    const char* name;
    const char* fields[4];
    const char* reported;
};

void PrintTo(const FailureCase& row, std::ostream* os) {
    *os << row.name;
}

class FailedJump : public CoordinateFieldsTest, public testing::WithParamInterface<FailureCase> {};

// The cases fix the order in which the fields are read: both X fields before both Y fields. In
// OffsetX, Edit2, Edit3 and Edit4 are all bad and "2-" from Edit3 is reported, not "1-" from
// Edit2. A number too big for an int is reported like any other bad text.
TEST_P(FailedJump, OneBoxNamesTheFirstBadFieldAndThePointerStays) {
    const FailureCase& c = GetParam();
    screen.SetPointer(7, 8);
    SetFields(c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
    Type(Form1->Edit4, Enter());
    // The size has to be asserted before boxes[0] is read.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("Tivorel: '") + c.reported + "' is not a valid integer value.");
    EXPECT_EQ(Pointer().x, 7);
    EXPECT_EQ(Pointer().y, 8);
    EXPECT_EQ(screen.Moves(), 0);
    // The rejected text stays in its field for the user to correct.
    EXPECT_EQ(Form1->Edit1->Text(), c.fields[0]);
    EXPECT_EQ(Form1->Edit4->Text(), c.fields[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedJump,
    testing::Values(FailureCase{"OriginX", {"5-", "1-", "2-", "3-"}, "5-"},
                    FailureCase{"OffsetX", {"5", "1-", "2-", "3-"}, "2-"},
                    FailureCase{"OriginY", {"5", "1-", "2", "3-"}, "1-"},
                    FailureCase{"OffsetY", {"5", "1", "2", "--"}, "--"},
                    FailureCase{"OutOfRange", {"99999999999", "0", "", ""}, "99999999999"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// Enter that went down elsewhere (say, closing the error box) and comes up in a
// jump field does not jump: the box would otherwise reopen at once.
TEST_F(CoordinateFieldsTest, ReleaseWithoutPressInTheFieldDoesNotJump) {
    SetFields("5", "5", "", "");
    screen.SetPointer(1, 1);
    Release(Form1->Edit3, Enter());
    // A press counts only for the field it went down in: Enter pressed in Edit4 and released in
    // Edit3 does nothing.
    Press(Form1->Edit4, Enter());
    Release(Form1->Edit3, Enter());
    EXPECT_EQ(screen.Moves(), 0);
    // This release matches the press above, so now the one jump happens.
    Release(Form1->Edit4, Enter());
    EXPECT_EQ(screen.Moves(), 1);
}

TEST_F(CoordinateFieldsTest, TypedTextThenEnterJumps) {
    // Edit1 and Edit2 start as "0", which would otherwise stay in front of the typed text.
    Form1->Edit1->SetText("");
    Form1->Edit2->SetText("");
    // The filter drops the "x" and the blank, leaving "10" and "-20". With offsets "5" and "-" the
    // jump goes to 10 + 5 = 15 and -20 + 0 = -20.
    TypeText(Form1->Edit1, "1x0");
    TypeText(Form1->Edit2, "-2 0");
    TypeText(Form1->Edit3, "5");
    TypeText(Form1->Edit4, "-");
    Type(Form1->Edit3, Enter());
    EXPECT_EQ(Pointer().x, 15);
    EXPECT_EQ(Pointer().y, -20);
}

} // namespace
