// A field's key-up through the system's input queue.
#include "FormsTestSupport.h"

#include <string>
#include <vector>

namespace {

class EditInputTest : public FormsTest {
  protected:
    EditInputTest() {
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(26, 16, 63, 21);
    }

    TEdit* edit = nullptr;
};

struct Release {
    WORD key;
    TShiftState shift;
};

// Through the system's queue: a held key repeats its press but is released
// once, both Enter keys release as VK_RETURN, and a release whose press went to
// another field (Enter that closed a box, say) is not this field's.
TEST_F(EditInputTest, KeyUpGivesVirtualKeysOncePerPressInTheFieldThatSawIt) {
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
