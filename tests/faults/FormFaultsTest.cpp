// What a user can do to the real window that it must shrug off: paste huge or
// binary texts into the fields, and leave an error box open while the ticks go on.
#include "Form1Fixture.h"

#include "core/TickReadout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> value)
            return value;
    return -1;
}

int VisibleMessageBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            ++count;
    return count;
}

class FormFaults : public Form1Test {
  protected:
    void PressEnter(TEdit* edit) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, "\r");
            QCoreApplication::sendEvent(WidgetOf(*edit), &key);
        }
    }
    std::string Readouts() const {
        return Form1->Label5->Caption() + " | " + Form1->Label8->Caption() + " | " +
               Form1->Label6->Caption() + " | " + Form1->Label10->Caption();
    }
};

struct Paste {
    const char* name;
    std::string text;
    bool intoY; // the Y origin field, else the X one
};

void PrintTo(const Paste& row, std::ostream* os) {
    *os << row.name;
}

std::string RandomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

class PastedOrigin : public FormFaults, public testing::WithParamInterface<Paste> {};

// Pasting goes around the key filter, so a field can hold anything. Its axis shows
// "?" and everything else stays as it was: the other axis, the colour, the
// picture, the other fields. A jump then fails with one box naming the text, and
// the pointer stays.
TEST_P(PastedOrigin, ShowsAQuestionMarkOnItsAxisAndChangesNothingElse) {
    const Paste& row = GetParam();
    screen.SetPointer(30, 40);
    Form1->Edit1->SetText("10");
    Form1->Edit2->SetText("-5");
    Form1->Edit3->SetText("1");
    Form1->Edit4->SetText("2");
    Tick();
    const std::string before = Readouts();
    const COLORREF centreBefore = PicturePixel(95, 65);

    TEdit* pasted = row.intoY ? Form1->Edit2 : Form1->Edit1;
    pasted->SetText(row.text);
    const std::string held = pasted->Text();
    ASSERT_GT(held.size(), 1000u) << "the field dropped the paste";
    if (row.text.find_first_not_of('7') == std::string::npos) {
        EXPECT_EQ(held.size(), row.text.size()) << "the field cut the paste short";
    }
    for (int i = 0; i < 3; ++i)
        Tick();

    const std::string relative = row.intoY ? "20, ?" : "?, 45";
    EXPECT_EQ(Readouts(), before.substr(0, before.rfind(" | ") + 3) + relative);
    EXPECT_EQ(PicturePixel(95, 65), centreBefore);
    EXPECT_EQ(pasted->Text(), held);
    EXPECT_EQ(Form1->Edit3->Text(), "1");
    EXPECT_EQ(Form1->Edit4->Text(), "2");
    EXPECT_TRUE(boxes.empty());

    PressEnter(Form1->Edit3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Tivorel: '" + held + "' is not a valid integer value.");
    EXPECT_EQ(screen.Pointer().x, 30);
    EXPECT_EQ(screen.Pointer().y, 40);
    EXPECT_EQ(screen.Moves(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pastes, PastedOrigin,
                         testing::Values(Paste{"DigitsIntoX", std::string(100000, '7'), false},
                                         Paste{"DigitsIntoY", std::string(100000, '7'), true},
                                         Paste{"ArbitraryBytesIntoX", RandomBytes(100000), false},
                                         Paste{"ArbitraryBytesIntoY", RandomBytes(100000), true}),
                         [](const testing::TestParamInfo<Paste>& row) {
                             return std::string(row.param.name);
                         });

// The real box, modal, on the offscreen platform. While it is open the ticks go on,
// and further failed jumps (sent straight to the field, as nothing else gets past
// a modal box) open no second box and leave none queued for later.
TEST_F(FormFaults, OpenErrorBoxStaysTheOnlyOneWhileTicksGoOn) {
    constexpr int TicksWithTheBoxOpen = 4000;
    constexpr int WarmUpTicks = 1000;
    app.SetMessageBoxHook(nullptr);
    Form1->Edit1->SetText("5-");
    Form1->Edit3->SetText("1");

    const TNotifyEvent tick = Form1->Timer1->OnTimer;
    int ticksOpen = 0;
    int attempts = 0;
    int mostBoxes = 0;
    long residentAfterWarmUp = 0;
    long residentAtEnd = 0;
    Form1->Timer1->OnTimer = [&](TObject* sender) {
        tick(sender);
        if (!QApplication::activeModalWidget())
            return;
        ++ticksOpen;
        if (ticksOpen % 100 == 0) {
            PressEnter(Form1->Edit3);
            ++attempts;
        }
        mostBoxes = std::max(mostBoxes, VisibleMessageBoxes());
        if (ticksOpen == WarmUpTicks)
            residentAfterWarmUp = ResidentKb();
        if (ticksOpen == TicksWithTheBoxOpen) {
            residentAtEnd = ResidentKb();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    EXPECT_EQ(box->text(), QStringLiteral("'5-' is not a valid integer value."));
                    box->accept();
                }
        }
    };
    // The first failed jump once the loop runs; the box's own loop runs inside it.
    QTimer::singleShot(0, [&] {
        PressEnter(Form1->Edit3);
        // Back from the box: a few more ticks, then the window closes.
        QTimer::singleShot(50, [&] {
            EXPECT_EQ(VisibleMessageBoxes(), 0) << "a box was left queued";
            Form1->Close();
        });
    });
    app.Run();

    EXPECT_EQ(ticksOpen, TicksWithTheBoxOpen);
    EXPECT_EQ(attempts, TicksWithTheBoxOpen / 100);
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(VisibleMessageBoxes(), 0);
#ifndef TIVOREL_SANITIZED // whose quarantine keeps freed memory resident
    EXPECT_LE(residentAtEnd - residentAfterWarmUp, 1024) << "memory grew while the box was open";
#else
    (void)residentAfterWarmUp;
    (void)residentAtEnd;
#endif
}

} // namespace
