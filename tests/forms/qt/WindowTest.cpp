// The form's window as Qt is asked for it: its flags and size limits.
#include "FormsTestSupport.h"

#include <QWidget>

namespace {

using ControlsTest = FormsTest;

TEST_F(ControlsTest, FormIsAFixedStayOnTopWindowWithOnlyACloseButton) {
    form->SetCaption("Переход");
    form->SetBorderStyle(bsSingle);
    form->SetBorderIcons({biSystemMenu});
    form->SetFormStyle(fsStayOnTop);
    form->Show();

    QWidget* window = probe::WidgetOf(*form);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Переход"));
    // The test body sets no size, so 314 by 220 is what the form already had; QWidget's size
    // leaves out the frame, hence the same width as ClientWidth below.
    EXPECT_EQ(window->size(), QSize(314, 220));
    // Equal limits are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->ClientWidth(), 314);
    // frameGeometry counts the title bar and borders, so it is the outer corner that sits at the
    // origin.
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(0, 0));
}

} // namespace
