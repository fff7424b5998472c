#include "FormsTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

namespace {

using ApplicationTest = FormsTest;

// A form as a program writes one: controls in the constructor, work in OnCreate.
class TStartForm : public TForm {
  public:
    explicit TStartForm(TComponent* owner) : TForm(owner) {
        Label1 = new TLabel(this);
        Label1->SetParent(this);
        OnCreate = BindEvent(this, &TStartForm::FormCreate);
    }

    void FormCreate(TObject*) {
        labelAtCreate = Label1 != nullptr;
        created = true;
        if (throwOnCreate)
            throw std::runtime_error("cannot start");
    }

    TLabel* Label1 = nullptr;
    bool created = false;
    bool labelAtCreate = false;
    static inline bool throwOnCreate = false;
};

TEST_F(ApplicationTest, CreateFormRunsOnCreateOnceTheControlsExist) {
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(Form1->created);
    EXPECT_TRUE(Form1->labelAtCreate);
    EXPECT_EQ(app.MainForm(), Form1);
    EXPECT_EQ(Form1->Owner(), &app);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ApplicationTest, FailingOnCreateIsReportedAndTheFormStillStarts) {
    TStartForm::throwOnCreate = true;
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    TStartForm::throwOnCreate = false;
    EXPECT_EQ(app.MainForm(), Form1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "cannot start.");
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsRun) {
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 3)
            Form1->Close();
    };
    app.Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(WidgetOf(*Form1)->isVisible());
}

struct Escape {
    const char* name;
    std::function<void()> raise;
    const char* shown;
};

void PrintTo(const Escape& row, std::ostream* out) {
    *out << row.name;
}

class ApplicationEscapeTest : public ApplicationTest, public testing::WithParamInterface<Escape> {};

// What escapes a handler is shown in one error box titled with the title, and the
// loop goes on: the timer that threw ticks again.
TEST_P(ApplicationEscapeTest, ErrorFromAHandlerIsShownAndTheLoopGoesOn) {
    const Escape& row = GetParam();
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 1)
            row.raise();
        else if (ticks == 3)
            Form1->Close();
    };
    app.Run();

    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tivorel");
    EXPECT_EQ(boxes[0].text, row.shown);
    EXPECT_EQ(boxes[0].icon, TMessageBoxIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Application, ApplicationEscapeTest,
    testing::Values(Escape{"SentenceGetsAFullStop",
                           [] { throw Exception("'1-' is not a valid integer value"); },
                           "'1-' is not a valid integer value."},
                    Escape{"FullStopIsNotDoubled",
                           [] { throw Exception("'x' is not a valid integer value."); },
                           "'x' is not a valid integer value."},
                    Escape{"PunctuationStays", [] { throw std::runtime_error("No signal!"); }, "No signal!"},
                    Escape{"QuestionMarkSortsAfterTheStop", [] { throw Exception("Why?"); }, "Why?."},
                    Escape{"AnythingElse", [] { throw 42; }, "Unknown error."}),
    RowName());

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
    TStartForm* Form1 = nullptr;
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

TEST_F(ApplicationTest, ShowErrorBoxUsesTheTitleAsGiven) {
    app.SetTitle("Other");
    app.ShowErrorBox("as is");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Other");
    EXPECT_EQ(boxes[0].text, "as is");
}

} // namespace
