// What only Qt can be asked of a field: drag and drop, the clipboard, and key
// events made up in the test rather than typed.
#include "FormsTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest/QTest>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using probe::WidgetOf;

class EditInputTest : public FormsTest {
  protected:
    EditInputTest() {
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(26, 16, 63, 21);
    }

    QLineEdit* LineEdit() const { return static_cast<QLineEdit*>(WidgetOf(*edit)); }

    TEdit* edit = nullptr;
};

// The coordinate fields' filter: digits, backspace and '-' only.
void Digits(TObject*, char& key) {
    if (!((key >= '0' && key <= '9') || key == 8 || key == '-'))
        key = 0;
}

// Text reaches a field by typing or pasting; dropped text is refused, and a
// paste keeps what it holds, letters included (the filter is for typed keys).
TEST_F(EditInputTest, DroppedTextIsRefusedPastedTextIsKept) {
    edit->OnKeyPress = Digits;
    edit->SetText("12");
    QLineEdit* widget = LineEdit();
    EXPECT_FALSE(widget->acceptDrops());

    QMimeData dragged;
    dragged.setText("x99");
    const QPointF inside(5, 5);
    QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(edit->Text(), "12");

    QGuiApplication::clipboard()->setText("-3x");
    widget->setFocus();
    widget->end(false);
    widget->paste();
    EXPECT_EQ(edit->Text(), "12-3x");
}

struct Release {
    WORD key;
    TShiftState shift;
};

TEST_F(EditInputTest, KeyUpGivesVirtualKeysOncePerPress) {
    std::vector<Release> releases;
    edit->OnKeyUp = [&](TObject* sender, WORD& key, TShiftState shift) {
        EXPECT_EQ(sender, edit);
        releases.push_back({key, shift});
    };
    QLineEdit* widget = LineEdit();

    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(widget, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_5);
    QTest::keyClick(widget, Qt::Key_5, Qt::KeypadModifier);
    // A release whose press this field never saw is not its key-up.
    QTest::keyRelease(widget, Qt::Key_Return);
    // Holding a key down repeats it; only the final release counts.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(widget, &repeated);

    std::vector<WORD> keys;
    for (const Release& release : releases)
        keys.push_back(release.key);
    // QTest releases Shift after the key it modified: VK_SHIFT. VK_NUMPAD5 is 0x65.
    EXPECT_EQ(keys, (std::vector<WORD>{13, 13, 'A', 0x10, '5', 0x65}));
    ASSERT_GE(releases.size(), 3u);
    EXPECT_EQ(releases[2].shift, TShiftState{ssShift});
}

} // namespace
