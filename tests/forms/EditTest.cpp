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

class EditTest : public FormsTest {
  protected:
    EditTest() {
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

struct TypingCase {
    const char* name;
    std::function<void(TObject*, char&)> handler;
    const char* start;
    const char* typed; // UTF-8, one key per character
    const char* expected;
};

void PrintTo(const TypingCase& row, std::ostream* out) {
    *out << row.name;
}

class EditTypingTest : public EditTest, public testing::WithParamInterface<TypingCase> {};

// QTest types Latin-1 only; other characters arrive as a keyboard layout sends them.
void Type(QWidget* widget, const QString& text) {
    for (QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(character.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
    }
}

TEST_P(EditTypingTest, TypedCharactersPassTheKeyPressHandler) {
    const TypingCase& row = GetParam();
    edit->OnKeyPress = row.handler;
    edit->SetText(row.start);
    LineEdit()->setFocus();
    Type(LineEdit(), QString::fromUtf8(row.typed));
    EXPECT_EQ(edit->Text(), row.expected);
    EXPECT_EQ(LineEdit()->text(), QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditTypingTest,
    testing::Values(TypingCase{"FilterDropsLettersAndBlanks", Digits, "", "1a 2+-3", "12-3"},
                    TypingCase{"FilterLetsBackspaceThrough", Digits, "0", "12\b", "01"},
                    TypingCase{"NonAsciiArrivesAsQuestionMark", Digits, "", "1ж2", "12"},
                    TypingCase{"UnchangedNonAsciiIsInsertedAsTyped", [](TObject*, char&) {}, "", "ж", "ж"},
                    TypingCase{"ReplacedKeyIsInsertedInstead",
                               [](TObject*, char& key) {
                                   if (key == 'a')
                                       key = 'b';
                               },
                               "", "aXa", "bXb"},
                    TypingCase{"ThrowingHandlerSwallowsTheKey",
                               [](TObject*, char& key) {
                                   if (key == 'x')
                                       throw Exception("bad key");
                               },
                               "", "1x2", "12"}),
    RowName());

TEST_F(EditTest, ThrowingKeyHandlerIsReportedOnce) {
    edit->OnKeyPress = [](TObject*, char&) { throw Exception("bad key"); };
    LineEdit()->setFocus();
    QTest::keyClick(LineEdit(), 'q');
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "bad key.");
}

// Text reaches a field by typing or pasting; dropped text is refused, and a
// paste keeps what it holds, letters included (the filter is for typed keys).
TEST_F(EditTest, DroppedTextIsRefusedPastedTextIsKept) {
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

TEST_F(EditTest, KeyUpGivesVirtualKeysOncePerPress) {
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

// A field that the keyboard enters, or that has the focus when its form opens,
// starts with its text selected, so that typing replaces it.
struct EnteredCase {
    const char* name;
    int tabs;    // pressed after the form opened
    int entered; // the field that has the focus then
};

class FieldEnteredTest : public EditTest, public testing::WithParamInterface<EnteredCase> {};

TEST_P(FieldEnteredTest, TypingReplacesTheText) {
    const EnteredCase& row = GetParam();
    auto* second = new TEdit(form);
    second->SetParent(form);
    second->SetBounds(26, 46, 63, 21);
    const std::vector<TEdit*> fields{edit, second};
    for (TEdit* field : fields)
        field->SetText("0");
    form->SetClientWidth(120);
    form->SetClientHeight(80);
    form->Show();
    QApplication::setActiveWindow(WidgetOf(*form));
    for (int i = 0; i < row.tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    TEdit* entered = fields[static_cast<std::size_t>(row.entered)];
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(*entered));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    EXPECT_EQ(entered->Text(), "5");
    for (TEdit* field : fields) {
        if (field != entered) {
            EXPECT_EQ(field->Text(), "0");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edit, FieldEnteredTest,
                         testing::Values(EnteredCase{"FirstFieldWhenTheFormOpens", 0, 0},
                                         EnteredCase{"FieldReachedByTab", 1, 1},
                                         EnteredCase{"FieldReachedByTabAgain", 2, 0}),
                         RowName());

} // namespace
