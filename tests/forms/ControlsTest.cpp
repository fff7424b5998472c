#include "FormsTestSupport.h"

#include <QFontInfo>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records when it goes, to show who destroyed whom and in which order.
class Tracked : public TComponent {
  public:
    Tracked(TComponent* owner, std::string label, std::vector<std::string>& log)
        : TComponent(owner), label_(std::move(label)), log_(log) {}
    ~Tracked() override { log_.push_back(label_); }

  private:
    std::string label_;
    std::vector<std::string>& log_;
};

TEST(ComponentTest, OwnerDestroysWhatItOwnsNewestFirstAndForgetsEarlyDeletes) {
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        new Tracked(&owner, "first", log);
        auto* middle = new Tracked(&owner, "middle", log);
        new Tracked(&owner, "last", log);
        middle->SetName("Middle");
        EXPECT_EQ(owner.FindComponent("Middle"), middle);
        delete middle;
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(owner.FindComponent("Middle"), nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"middle", "last", "first"}));
}

using ControlsTest = FormsTest;

TEST_F(ControlsTest, ControlsSitAtTheirBoundsInsideTheirParents) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(8, 65, 97, 88);
    auto* edit = new TEdit(form);
    edit->SetParent(group);
    edit->SetBounds(26, 16, 63, 21);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(111, 14, 195, 134);
    auto* image = new TImage(form);
    image->SetParent(panel);
    image->SetBounds(2, 2, 190, 130);

    struct Expected {
        TControl* control;
        TWinControl* parent;
        QRect geometry;
    };
    for (const Expected& row :
         {Expected{group, form, {8, 65, 97, 88}}, Expected{edit, group, {26, 16, 63, 21}},
          Expected{panel, form, {111, 14, 195, 134}}, Expected{image, panel, {2, 2, 190, 130}}}) {
        EXPECT_EQ(row.control->Parent(), row.parent);
        EXPECT_EQ(WidgetOf(*row.control)->parentWidget(), WidgetOf(*row.parent));
        EXPECT_EQ(WidgetOf(*row.control)->geometry(), row.geometry);
    }
    EXPECT_EQ(group->ControlCount(), 1);
    EXPECT_EQ(group->Controls(0), edit);
}

TEST_F(ControlsTest, FormIsAFixedStayOnTopWindowWithOnlyACloseButton) {
    form->SetCaption("Переход");
    form->SetBounds(0, 0, 400, 300);
    form->SetClientWidth(314);
    form->SetClientHeight(220);
    form->SetBorderStyle(bsSingle);
    form->SetBorderIcons({biSystemMenu});
    form->SetFormStyle(fsStayOnTop);
    form->Show();

    QWidget* window = WidgetOf(*form);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Переход"));
    EXPECT_EQ(window->size(), QSize(314, 220));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->ClientWidth(), 314);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(0, 0));
}

TEST_F(ControlsTest, ChildOwnedElsewhereSurvivesItsParent) {
    TComponent elsewhere(nullptr);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* edit = new TEdit(&elsewhere);
    edit->SetParent(group);
    edit->SetText("kept");

    delete group;

    EXPECT_EQ(edit->Parent(), nullptr);
    ASSERT_NE(WidgetOf(*edit), nullptr);
    EXPECT_FALSE(WidgetOf(*edit)->isVisible());
    EXPECT_EQ(edit->Text(), "kept");
}

TEST_F(ControlsTest, TabVisitsEachParentsChildrenInTabOrder) {
    auto* first = new TGroupBox(form);
    first->SetParent(form);
    auto* second = new TGroupBox(form);
    second->SetParent(form);
    auto* a = new TEdit(form);
    a->SetParent(first);
    auto* b = new TEdit(form);
    b->SetParent(first);
    auto* c = new TEdit(form);
    c->SetParent(second);

    second->SetTabOrder(0);
    b->SetTabOrder(0);

    EXPECT_EQ(first->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 1);
    // Qt's chain holds every widget; Tab stops only at those that take focus.
    std::vector<QWidget*> visited;
    for (QWidget* widget = WidgetOf(*c); visited.size() < 3; widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::TabFocus)
            visited.push_back(widget);
    EXPECT_EQ(visited, (std::vector<QWidget*>{WidgetOf(*c), WidgetOf(*b), WidgetOf(*a)}));
}

TEST_F(ControlsTest, ChildrenTakeTheFormFontUnlessTheySetTheirOwn) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* inherits = new TLabel(form);
    inherits->SetParent(group);
    auto* own = new TLabel(form);
    own->SetParent(group);
    own->Font().SetName("Liberation Mono");

    form->Font().SetSize(10);
    form->Font().SetBold(true);

    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(inherits->Font().Size(), 10);
    EXPECT_TRUE(inherits->Font().Bold());
    EXPECT_EQ(WidgetOf(*inherits)->font().pixelSize(), form->Font().Height());
    EXPECT_TRUE(QFontInfo(WidgetOf(*inherits)->font()).bold());
    EXPECT_FALSE(own->ParentFont());
    EXPECT_FALSE(own->Font().Bold());
    EXPECT_EQ(own->Font().Name(), "Liberation Mono");
    EXPECT_EQ(WidgetOf(*own)->font().family(), QStringLiteral("Liberation Mono"));
}

// A pixel height passed down through points would come back as another for most
// heights (14 px is 10.5 pt at 96 dpi); 11, the window's own, happens to survive.
TEST_F(ControlsTest, InheritedFontKeepsTheExactPixelHeight) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(group);
    for (int height : {11, 13, 14, 17, 18, 25}) {
        form->Font().SetHeight(height);
        EXPECT_EQ(group->Font().Height(), height);
        EXPECT_EQ(label->Font().Height(), height);
        EXPECT_EQ(WidgetOf(*label)->font().pixelSize(), height) << "at " << height << " px";
    }
}

} // namespace
