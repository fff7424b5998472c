// The real error box, Qt's: what only a running box can show.
#include "FormsTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

using ApplicationTest = FormsTest;

int VisibleMessageBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// The real box: modal, yet the timer keeps ticking under it, and the errors of
// those ticks do not open more boxes.
TEST_F(ApplicationTest, OpenErrorBoxKeepsTicksGoingAndStaysTheOnlyOne) {
    app.SetMessageBoxHook(nullptr);
    TForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    int boxesWhileOpen = -1;
    timer->OnTimer = [&](TObject*) {
        if (++ticks < 20)
            throw Exception("tick failed");
        boxesWhileOpen = VisibleMessageBoxes();
        timer->SetEnabled(false);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Tivorel"));
            EXPECT_EQ(box->text(), QStringLiteral("tick failed."));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->accept();
        }
        QTimer::singleShot(0, [&] { Form1->Close(); });
    };
    app.Run();

    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(boxesWhileOpen, 1);
    EXPECT_EQ(VisibleMessageBoxes(), 0);
}

} // namespace
