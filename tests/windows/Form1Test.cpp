// The program's real main window on the Win32 backend: every control where the
// form description puts it, at the size Tahoma gives its caption, and Tab going
// round the four coordinate fields.
#include "ui/Unit1.h"
#include "ui/Unit1Form.h"
#include "win32/BackendProbe.h"

#include <gtest/gtest.h>

namespace {

class Form1Test : public testing::Test {
  protected:
    Form1Test() {
        app.Initialize();
        app.SetTitle("Tivorel");
        app.SetMessageBoxHook([](const std::string&, const std::string&, TMessageBoxIcon) {});
        app.CreateForm(Form1);
        Form1->Timer1->SetEnabled(false); // the layout as created, before a tick
    }
    ~Form1Test() override { Form1 = nullptr; }

    TApplication app;
};

TEST_F(Form1Test, EveryControlSitsWhereTheDescriptionSays) {
    const FormDescription& description = Form1Description();
    HWND window = WindowOf(*Form1);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, description.clientWidth);
    EXPECT_EQ(client.bottom, description.clientHeight);
    EXPECT_EQ(TextOf(window), L"Tivorel");

    const TahomaMetrics tahoma;
    for (const ControlDescription& d : description.controls) {
        if (d.kind == ControlKind::Timer)
            continue;
        auto* control = dynamic_cast<TControl*>(Form1->FindComponent(d.name));
        ASSERT_NE(control, nullptr) << d.name;
        HWND child = WindowOf(*control);
        const RECT place = PlaceOf(child);
        const std::string name(d.name);
        EXPECT_EQ(place.left, d.left) << name;
        EXPECT_EQ(place.top, d.top) << name;
        // Labels size themselves; the description holds their initial captions'
        // sizes in Windows' Tahoma.
        const bool measured = d.kind == ControlKind::Label && !tahoma.WindowsOwn();
        EXPECT_EQ(place.right - place.left, measured ? tahoma.Width(d.text) : d.width) << name;
        EXPECT_EQ(place.bottom - place.top, d.height) << name;
        const HWND parent = d.parent == description.name
                                ? window
                                : WindowOf(*dynamic_cast<TControl*>(Form1->FindComponent(d.parent)));
        EXPECT_EQ(GetParent(child), parent) << name;
        if (d.kind != ControlKind::Image && d.kind != ControlKind::Panel) {
            EXPECT_EQ(TextOf(child), forms_win32::Widen(d.text)) << name;
        }
    }
}

TEST_F(Form1Test, TabGoesRoundTheFourFieldsAndShiftTabBack) {
    Form1->Show();
    ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == WindowOf(*Form1); }));
    ASSERT_TRUE(Form1->Edit1->Focused());
    TEdit* order[] = {Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit1};
    for (TEdit* next : order) {
        PressKey(VK_TAB);
        EXPECT_TRUE(PumpUntil([next] { return next->Focused(); })) << next->Name();
    }
    KeyDown(VK_SHIFT);
    PressKey(VK_TAB);
    KeyUp(VK_SHIFT);
    EXPECT_TRUE(PumpUntil([] { return Form1->Edit4->Focused(); })) << "Shift+Tab from Edit1";
}

} // namespace
