/*
 * Types into edit fields through the probe and checks what they hold and show afterwards. Both
 * table-driven suites share a fixture with one edit on the form. The first suite passes each
 * character through a key press handler, and the second moves between two fields with Tab and
 * checks that only the entered one changes. Input arrives through the event loop, so each test
 * shows and focuses the form first, then pumps until the keys have had their effect before it
 * compares anything.
 */
#include "FormsTestSupport.h"
#include "forms/Edit.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

class EditTest : public FormsTest {
  protected:
    EditTest() {
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(26, 16, 63, 21);
    }

    TEdit* edit = nullptr;
};

// The coordinate fields' filter: digits, backspace and '-' only.
void Digits(TObject*, char& key) {
    // Setting key to 0 drops the character. '-' passes at any position, not just in front, so "1a
    // 2+-3" leaves "12-3".
    if (!((key >= '0' && key <= '9') || key == 8 || key == '-'))
        key = 0;
}

struct TypingCase {
    const char* name;
    std::function<void(TObject*, char&)> handler;
    const char* start;
    const char* typed;    // UTF-8, one key per character
    const char* expected; // UTF-8
    int reports;          // error boxes the handler's failures open
};

void PrintTo(const TypingCase& row, std::ostream* out) {
    *out << row.name;
}

class EditTypingTest : public EditTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(EditTypingTest, TypedCharactersPassTheKeyPressHandler) {
    const TypingCase& row = GetParam();
    edit->SetText(row.start);
    ShowAndFocus();
    edit->SetFocus();
    // A field focused as its form opens has its text selected, and typing would replace it. From
    // the end, "0" followed by "12\b" grows to "012" and then shrinks to "01".
    probe::PutCaretAtEnd(*edit);

    // The handler sees every character; the last one marks the end of the typing.
    bool sawEnd = false;
    // The handler is copied into the closure. '#' is swallowed here and never reaches the row's
    // handler, so no row can use it as test input.
    edit->OnKeyPress = [&, handler = row.handler](TObject* sender, char& key) {
        if (key == '#') {
            sawEnd = true;
            key = 0;
            return;
        }
        handler(sender, key);
    };
    // Waiting on the text would not do, since a filtered character leaves it unchanged; the end
    // mark arrives whatever the handler did with the keys before it.
    probe::Type(*edit, std::string(row.typed) + "#");
    ASSERT_TRUE(probe::PumpUntil([&] { return sawEnd; })) << "the typed characters never arrived";

    EXPECT_EQ(edit->Text(), row.expected);
    EXPECT_EQ(probe::ShownText(*edit), row.expected);
    EXPECT_EQ(static_cast<int>(boxes.size()), row.reports);
    // The exception says "bad key" without a full stop; the box shows it with one added.
    if (row.reports > 0) {
        EXPECT_EQ(boxes[0].text, "bad key.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditTypingTest,
    testing::Values(
        TypingCase{"FilterDropsLettersAndBlanks", Digits, "", "1a 2+-3", "12-3", 0},
        TypingCase{"FilterLetsBackspaceThrough", Digits, "0", "12\b", "01", 0},
        TypingCase{"NonAsciiArrivesAsQuestionMark", Digits, "", "1ж2", "12", 0},
        TypingCase{"UnchangedNonAsciiIsInsertedAsTyped", [](TObject*, char&) {}, "", "жx", "жx", 0},
        // One character in two UTF-16 units: one call, and both or neither go in.
        TypingCase{"CharacterBeyondTheFirstPlaneIsOneKey", [](TObject*, char&) {}, "", "1\U0001F600",
                   "1\U0001F600", 0},
        TypingCase{"FilteredCharacterBeyondTheFirstPlaneLeavesNothing", Digits, "", "1\U0001F6002", "12", 0},
        TypingCase{"ReplacedKeyIsInsertedInstead",
                   [](TObject*, char& key) {
                       if (key == 'a')
                           key = 'b';
                   },
                   "", "aXa", "bXb", 0},
        TypingCase{"ThrowingHandlerSwallowsTheKeyAndIsReported",
                   [](TObject*, char& key) {
                       // Only the key that threw is lost: '1' before it and '2' after it still go
                       // in.
                       if (key == 'x')
                           throw Exception("bad key");
                   },
                   "", "1x2", "12", 1}),
    RowName());

// A field that the keyboard enters, or that has the focus when its form opens,
// starts with its text selected, so that typing replaces it.
struct EnteredCase {
    const char* name;
    int tabs;    // pressed after the form opened
    // An index into the test's fields: 0 is the fixture's edit, 1 the second one.
    int entered; // the field that has the focus then
};

class FieldEnteredTest : public EditTest, public testing::WithParamInterface<EnteredCase> {};

TEST_P(FieldEnteredTest, TypingReplacesTheText) {
    const EnteredCase& row = GetParam();
    auto* second = new TEdit(form);
    second->SetParent(form);
    second->SetBounds(26, 46, 63, 21);
    const std::vector<TEdit*> fields{edit, second};
    for (TEdit* field : fields)
        field->SetText("0");
    ShowAndFocus();
    ASSERT_TRUE(probe::PumpUntil([&] { return edit->Focused(); })) << "the first field starts with the focus";
    TEdit* entered = fields[static_cast<std::size_t>(row.entered)];
    for (int i = 0; i < row.tabs; ++i) {
        // The Tab order wraps: with two fields, the first Tab leads to index 1 and the second back
        // to index 0.
        TEdit* next = fields[static_cast<std::size_t>(i + 1) % fields.size()];
        probe::PressTab();
        ASSERT_TRUE(probe::PumpUntil([&] { return next->Focused(); })) << "Tab " << i + 1;
    }

    probe::Type(*entered, "5");
    // Any change ends the wait, so a "5" added to the "0" instead of replacing it fails the
    // comparison below rather than timing out.
    ASSERT_TRUE(probe::PumpUntil([&] { return entered->Text() != "0"; })) << "the key never arrived";
    EXPECT_EQ(entered->Text(), "5");
    for (TEdit* field : fields) {
        if (field != entered) {
            EXPECT_EQ(field->Text(), "0");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edit, FieldEnteredTest,
                         testing::Values(EnteredCase{"FirstFieldWhenTheFormOpens", 0, 0},
                                         EnteredCase{"FieldReachedByTab", 1, 1},
                                         EnteredCase{"FieldReachedByTabAgain", 2, 0}),
                         RowName());

} // namespace
