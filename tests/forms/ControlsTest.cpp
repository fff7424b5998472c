/*
 * Checks how components own, contain, order and style one another, comparing what the objects
 * report with what the probe helpers read back. Two relations are kept apart throughout: the
 * owner, given to the constructor, deletes a component, while the parent, set by SetParent,
 * decides where it sits, whose tab order it joins and which font it inherits. Most tests build
 * their controls on the fixture's form; the ownership test needs only bare components.
 */
#include "FormsTestSupport.h"
#include "forms/Classes.h"
#include "forms/Edit.h"
#include "forms/GroupBox.h"
#include "forms/Image.h"
#include "forms/Label.h"
#include "forms/Panel.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Records when it goes, to show who destroyed whom and in which order.
class Tracked : public TComponent {
  public:
    // The log is held by reference and written from the destructor, so it must outlive every
    // Tracked that uses it.
    Tracked(TComponent* owner, std::string label, std::vector<std::string>& log)
        : TComponent(owner), label_(std::move(label)), log_(log) {}
    ~Tracked() override { log_.push_back(label_); }

  private:
    std::string label_;
    std::vector<std::string>& log_;
};

TEST(ComponentTest, OwnerDestroysWhatItOwnsNewestFirstAndForgetsEarlyDeletes) {
    // Declared outside the block because the owner's destruction at the closing brace still writes
    // to it.
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        new Tracked(&owner, "first", log);
        auto* middle = new Tracked(&owner, "middle", log);
        new Tracked(&owner, "last", log);
        middle->SetName("Middle");
        EXPECT_EQ(owner.FindComponent("Middle"), middle);
        // An early delete has to take the component off the owner's list, or the owner would
        // delete it again at the end of the block. It logs "middle" first; the owner then adds
        // "last" and "first".
        delete middle;
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(owner.FindComponent("Middle"), nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"middle", "last", "first"}));
}

using ControlsTest = FormsTest;
using probe::Place;

TEST_F(ControlsTest, ControlsSitAtTheirBoundsInsideTheirParents) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(8, 65, 97, 88);
    auto* edit = new TEdit(form);
    edit->SetParent(group);
    // Bounds count from the parent, not the form: with the group at (8, 65) this edit lies at (34,
    // 81) on the form, yet its place is still expected as (26, 16).
    edit->SetBounds(26, 16, 63, 21);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(111, 14, 195, 134);
    auto* image = new TImage(form);
    image->SetParent(panel);
    image->SetBounds(2, 2, 190, 130);

    struct Expected {
        const char* name;
        TControl* control;
        TWinControl* parent;
        Place place;
    };
    for (const Expected& row : {Expected{"group", group, form, {8, 65, 97, 88}},
                                Expected{"edit", edit, group, {26, 16, 63, 21}},
                                Expected{"panel", panel, form, {111, 14, 195, 134}},
                                Expected{"image", image, panel, {2, 2, 190, 130}}}) {
        EXPECT_EQ(row.control->Parent(), row.parent) << row.name;
        EXPECT_TRUE(probe::PlacedIn(*row.control, *row.parent)) << row.name;
        EXPECT_EQ(probe::PlaceOf(*row.control), row.place) << row.name;
    }
    // The form owns the edit, but the group lists it: Controls goes by parent.
    EXPECT_EQ(group->ControlCount(), 1);
    EXPECT_EQ(group->Controls(0), edit);
}

TEST_F(ControlsTest, ChildOwnedElsewhereSurvivesItsParent) {
    // Owns the edit, so deleting the group may only detach it; the edit itself goes when this
    // object leaves scope.
    TComponent elsewhere(nullptr);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* edit = new TEdit(&elsewhere);
    edit->SetParent(group);
    edit->SetText("kept");

    delete group;

    EXPECT_EQ(edit->Parent(), nullptr);
    ASSERT_TRUE(probe::Exists(*edit));
    EXPECT_FALSE(probe::IsShown(*edit));
    EXPECT_EQ(edit->Text(), "kept");
    EXPECT_EQ(probe::ShownText(*edit), "kept");
}

// The user's Tab and Shift+Tab, through the toolkit's own input handling.
TEST_F(ControlsTest, TabAndShiftTabVisitEachParentsFieldsInTabOrder) {
    auto* first = new TGroupBox(form);
    first->SetParent(form);
    first->SetBounds(0, 0, 150, 100);
    auto* second = new TGroupBox(form);
    second->SetParent(form);
    second->SetBounds(160, 0, 150, 100);
    auto* a = new TEdit(form);
    a->SetParent(first);
    a->SetBounds(10, 20, 50, 21);
    auto* b = new TEdit(form);
    b->SetParent(first);
    b->SetBounds(10, 50, 50, 21);
    auto* c = new TEdit(form);
    c->SetParent(second);
    c->SetBounds(10, 20, 50, 21);

    // Moving a control to 0 pushes its sibling to 1. The groups now run second, first, and the
    // fields in the first group b, a, so Tab from c goes to b, then a, then back to c.
    second->SetTabOrder(0);
    b->SetTabOrder(0);
    EXPECT_EQ(first->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 1);

    ShowAndFocus();
    ASSERT_TRUE(probe::PumpUntil([&] { return c->Focused(); }))
        << "the first field in tab order starts with the focus";
    std::vector<TEdit*> visited;
    for (int i = 0; i < 3; ++i) {
        // The field that must lose the focus before the next one is looked for; without that wait
        // the old field could be recorded again.
        TEdit* before = visited.empty() ? c : visited.back();
        probe::PressTab();
        ASSERT_TRUE(probe::PumpUntil([&] { return !before->Focused(); })) << "Tab did not move the focus";
        for (TEdit* edit : {a, b, c})
            if (edit->Focused())
                visited.push_back(edit);
    }
    EXPECT_EQ(visited, (std::vector<TEdit*>{b, a, c}));

    // The loop ended on c, so one step back is a, the last field of the other group.
    probe::PressTab(true);
    EXPECT_TRUE(probe::PumpUntil([&] { return a->Focused(); })) << "Shift+Tab goes back";
}

TEST_F(ControlsTest, ChildrenTakeTheFormFontUnlessTheySetTheirOwn) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* inherits = new TLabel(form);
    inherits->SetParent(group);
    auto* own = new TLabel(form);
    own->SetParent(group);
    // Setting one property of its own font is enough to turn ParentFont off for this label.
    own->Font().SetName("Courier New");

    // Changed only after the children exist, so each setting has to travel from the form through
    // the group to the label.
    form->Font().SetName("Tahoma");
    form->Font().SetSize(10);
    form->Font().SetBold(true);

    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(inherits->Font().Size(), 10);
    EXPECT_TRUE(inherits->Font().Bold());
    const probe::ShownFont inherited = probe::FontOf(*inherits);
    EXPECT_EQ(inherited.name, "Tahoma");
    // Compared with the form's height, not a fixed number, because the size was set in points and
    // its pixels depend on the resolution.
    EXPECT_EQ(inherited.height, form->Font().Height());
    EXPECT_TRUE(inherited.bold);
    EXPECT_EQ(probe::FontOf(*group).name, "Tahoma");
    EXPECT_FALSE(own->ParentFont());
    // The label named only a font, yet the form's bold does not reach it either: inheritance stops
    // as a whole, not property by property.
    EXPECT_FALSE(own->Font().Bold());
    EXPECT_EQ(own->Font().Name(), "Courier New");
    EXPECT_EQ(probe::FontOf(*own).name, "Courier New");
    EXPECT_FALSE(probe::FontOf(*own).bold);
}

// A pixel height passed down through points would come back as another for most
// heights (14 px is 10.5 pt at 96 dpi); 11, the window's own, happens to survive.
TEST_F(ControlsTest, InheritedFontKeepsTheExactPixelHeight) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(group);
    // Among these, 18 px is 13.5 pt at 96 dpi; rounded to 13 or 14 whole points it would return as
    // 17 or 19 px.
    for (int height : {11, 13, 14, 17, 18, 25}) {
        form->Font().SetHeight(height);
        EXPECT_EQ(group->Font().Height(), height);
        EXPECT_EQ(label->Font().Height(), height);
        EXPECT_EQ(probe::FontOf(*label).height, height) << "at " << height << " px";
    }
}

} // namespace
