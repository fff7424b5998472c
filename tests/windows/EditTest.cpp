#include "WindowsTestSupport.h"

#include <string>
#include <vector>

namespace {

class EditTest : public WindowsTest {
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
    if (!((key >= '0' && key <= '9') || key == 8 || key == '-'))
        key = 0;
}

// Types text as a keyboard layout would deliver it: each UTF-16 unit as a
// character of its own (VK_PACKET), backspace as the key itself.
void Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : text) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        if (unit == L'\b') {
            down.ki.wVk = VK_BACK;
        } else {
            down.ki.wScan = unit;
            down.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        INPUT up = down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(down);
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

struct TypingCase {
    const char* name;
    std::function<void(TObject*, char&)> handler;
    const char* start;
    const wchar_t* typed;
    const char* expected; // UTF-8
    int reports;          // error boxes the handler's failures open
};

void PrintTo(const TypingCase& row, std::ostream* out) {
    *out << row.name;
}

class EditTypingTest : public EditTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(EditTypingTest, TypedCharactersPassTheKeyPressHandler) {
    const TypingCase& row = GetParam();
    edit->OnKeyPress = row.handler;
    edit->SetText(row.start);
    ShowAndFocus();
    edit->SetFocus();
    const auto end = static_cast<int>(TextOf(WindowOf(*edit)).size());
    SendMessageW(WindowOf(*edit), EM_SETSEL, static_cast<WPARAM>(end), end); // caret at the end

    // The handler sees every character; the last one marks the end of the typing.
    std::wstring typed = std::wstring(row.typed) + L"#";
    bool sawEnd = false;
    auto handler = row.handler;
    edit->OnKeyPress = [&, handler](TObject* sender, char& key) {
        if (key == '#') {
            sawEnd = true;
            key = 0;
            return;
        }
        handler(sender, key);
    };
    Type(typed);
    ASSERT_TRUE(PumpUntil([&] { return sawEnd; })) << "the typed characters never arrived";

    EXPECT_EQ(edit->Text(), row.expected);
    EXPECT_EQ(TextOf(WindowOf(*edit)), forms_win32::Widen(row.expected));
    EXPECT_EQ(static_cast<int>(boxes.size()), row.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditTypingTest,
    testing::Values(
        TypingCase{"FilterDropsLettersAndBlanks", Digits, "", L"1a 2+-3", "12-3", 0},
        TypingCase{"FilterLetsBackspaceThrough", Digits, "0", L"12\b", "01", 0},
        TypingCase{"NonAsciiArrivesAsQuestionMark", Digits, "", L"1ж2", "12", 0},
        TypingCase{"UnchangedNonAsciiIsInsertedAsTyped", [](TObject*, char&) {}, "", L"жx", "жx", 0},
        // One character in two UTF-16 units: one call, and both or neither go in.
        TypingCase{"CharacterBeyondTheFirstPlaneIsOneKey", [](TObject*, char&) {}, "", L"1\U0001F600",
                   "1\U0001F600", 0},
        TypingCase{"FilteredCharacterBeyondTheFirstPlaneLeavesNothing", Digits, "", L"1\U0001F6002", "12", 0},
        TypingCase{"ReplacedKeyIsInsertedInstead",
                   [](TObject*, char& key) {
                       if (key == 'a')
                           key = 'b';
                   },
                   "", L"aXa", "bXb", 0},
        TypingCase{"ThrowingHandlerSwallowsTheKeyAndIsReported",
                   [](TObject*, char& key) {
                       if (key == 'x')
                           throw Exception("bad key");
                   },
                   "", L"1x2", "12", 1}),
    RowName());

struct Release {
    WORD key;
    TShiftState shift;
};

// Through the system's queue: a held key repeats its press but is released
// once, both Enter keys release as VK_RETURN, and a release whose press went to
// another field (Enter that closed a box, say) is not this field's.
TEST_F(EditTest, KeyUpGivesVirtualKeysOncePerPressInTheFieldThatSawIt) {
    std::vector<Release> releases;
    edit->OnKeyUp = [&](TObject* sender, WORD& key, TShiftState shift) {
        EXPECT_EQ(sender, edit);
        releases.push_back({key, shift});
    };
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(26, 50, 63, 21);
    bool otherSawEnter = false;
    other->OnKeyPress = [&](TObject*, char& key) { otherSawEnter = otherSawEnter || key == '\r'; };
    ShowAndFocus();
    other->SetFocus();
    KeyDown(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return otherSawEnter; }))
        << "Enter did not reach the other field's OnKeyPress";
    edit->SetFocus();
    KeyUp(VK_RETURN);

    for (int i = 0; i < 4; ++i)
        KeyDown(VK_RETURN);
    KeyUp(VK_RETURN);
    PressKey(VK_RETURN, true); // the numeric keypad's Enter
    KeyDown(VK_SHIFT);
    PressKey('A');
    KeyUp(VK_SHIFT);
    PressKey(VK_F5); // the end marker
    ASSERT_TRUE(PumpUntil([&] { return !releases.empty() && releases.back().key == VK_F5; }));

    std::vector<WORD> keys;
    for (const Release& release : releases)
        keys.push_back(release.key);
    EXPECT_EQ(keys, (std::vector<WORD>{VK_RETURN, VK_RETURN, 'A', VK_SHIFT, VK_F5}));
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ(releases[2].shift, TShiftState{ssShift});
    EXPECT_TRUE(releases[3].shift.Empty());
}

} // namespace
