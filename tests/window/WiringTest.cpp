// A window description that does not hold together fails when the window is
// built, in every build type, with the name that is wrong.
#include "forms/Application.h"
#include "ui/FormDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives each test an initialized application and an empty form to load a description into.
class Wiring : public testing::Test {
  protected:
    Wiring() {
        app.Initialize();
        // The application owns the form, so the tests never delete it.
        form = new TForm(&app);
    }

    // Returns the error's message, or an empty string if the form loads. A quoted name is never
    // found in an empty string, so a load that wrongly succeeds fails the caller's check.
    std::string LoadError(const FormDescription& description) {
        try {
            LoadForm(*form, description);
        } catch (const FormDescriptionError& error) {
            return error.what();
        }
        return "";
    }

    // Fills in a valid window so that only the controls can be at fault. The span does not own
    // them: the caller's array must live until LoadForm has returned.
    static FormDescription Describe(std::span<const ControlDescription> controls) {
        return FormDescription{.name = "Form1",
                               .caption = "T",
                               .left = 0,
                               .top = 0,
                               .clientWidth = 100,
                               .clientHeight = 100,
                               .borderStyle = bsSingle,
                               .borderIcons = TBorderIcons{biSystemMenu},
                               .formStyle = fsNormal,
                               .color = clBtnFace,
                               .fontName = "Tahoma",
                               .fontPixelHeight = 11,
                               .controls = controls};
    }

    TApplication app;
    TForm* form = nullptr;
};

TEST_F(Wiring, LookupOfAMissingOrMistypedControlThrowsNamingIt) {
    const ControlDescription controls[] = {
        {"Label1", ControlKind::Label, "Form1", 8, 8, 25, 13, "Color"},
        {"Edit1", ControlKind::Edit, "Form1", 8, 30, 63, 21, "0"},
    };
    LoadForm(*form, Describe(controls));
    EXPECT_EQ(RequireControl<TLabel>(*form, "Label1")->Caption(), "Color");
    EXPECT_EQ(RequireControl<TEdit>(*form, "Edit1")->Text(), "0");
    // "Lable1" does not exist at all, while "Edit1" exists but is an edit and not a label. Both
    // must throw.
    for (const char* name : {"Lable1", "Edit1"}) {
        try {
            RequireControl<TLabel>(*form, name);
            ADD_FAILURE() << name << " was taken for a label";
        } catch (const FormDescriptionError& error) {
            // The name is looked for with its quotes, so a longer name that merely contains it
            // does not count.
            EXPECT_NE(std::string(error.what()).find(std::string("'") + name + "'"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(Wiring, ParentNamedBeforeItExistsThrowsNamingIt) {
    // GroupBox1 is in the list, but after the label that wants it as its parent. Controls are
    // built in order, so a parent has to come before its children.
    const ControlDescription controls[] = {
        {"Label3", ControlKind::Label, "GroupBox1", 11, 19, 6, 13, "X"},
        {"GroupBox1", ControlKind::GroupBox, "Form1", 8, 65, 97, 88, "DISPCOORD"},
    };
    EXPECT_NE(LoadError(Describe(controls)).find("'GroupBox1'"), std::string::npos);
    // Here the parent comes first but is misspelt. The quotes in the check tell 'Panel' from the
    // existing 'Panel1'.
    const ControlDescription misspelt[] = {
        {"Panel1", ControlKind::Panel, "Form1", 111, 14, 195, 134, ""},
        {"Image1", ControlKind::Image, "Panel", 2, 2, 190, 130, ""},
    };
    EXPECT_NE(LoadError(Describe(misspelt)).find("'Panel'"), std::string::npos);
}

} // namespace
