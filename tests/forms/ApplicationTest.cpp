/*
 * Takes an application object through creating a form, running its loop and closing, and checks
 * which error boxes the user would get. The fixture supplies the application and the list in which
 * raised boxes are found. A form wires its start handler in its constructor, so the handler runs
 * during CreateForm. A one-millisecond timer then acts from inside Run, which holds the test until
 * the main form is closed.
 */
#include "FormsTestSupport.h"
#include "forms/Label.h"
#include "forms/Timer.h"

#include <functional>
#include <ostream>
#include <stdexcept>

namespace {

using ApplicationTest = FormsTest;

// A form as a program writes one: controls in the constructor, work in OnCreate.
class TStartForm : public TForm {
  public:
    explicit TStartForm(TComponent* owner) : TForm(owner) {
        // The form owns the label through the constructor argument, so nothing here deletes it;
        // SetParent separately puts it inside the form.
        Label1 = new TLabel(this);
        Label1->SetParent(this);
        OnCreate = BindEvent(this, &TStartForm::FormCreate);
    }

    void FormCreate(TObject*) {
        labelAtCreate = Label1 && probe::Exists(*Label1);
        created = true;
        if (throwOnCreate)
            throw std::runtime_error("cannot start");
    }

    TLabel* Label1 = nullptr;
    bool created = false;
    bool labelAtCreate = false;
    // Static because CreateForm constructs the form itself and leaves no moment to set a member
    // first. It is shared by all tests, so whoever sets it must clear it.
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
    // Cleared before the first ASSERT, which could leave the test early and make later forms throw
    // too.
    TStartForm::throwOnCreate = false;
    EXPECT_EQ(app.MainForm(), Form1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "cannot start.");
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsRunAndHidesIt) {
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        // Exactly three ticks afterwards also shows that no tick was handled between Close and the
        // return of Run.
        if (++ticks == 3)
            Form1->Close();
    };
    app.Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(probe::IsShown(*Form1));
}

struct Escape {
    const char* name;
    // A function rather than an exception object, since the rows throw unrelated types, one of
    // them an int.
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
    // Tick 1 throws, tick 2 only counts, tick 3 closes the form; a loop ended by the error would
    // leave the count at 1.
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

// The rows fit one rule: a full stop is added when the last character sorts after '.' (0x2E). '!'
// is 0x21 and stays alone, while '?' is 0x3F and gives "Why?.".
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

TEST_F(ApplicationTest, ShowErrorBoxUsesTheTitleAsGiven) {
    app.SetTitle("Other");
    // No stop is added to this text, so the punctuation belongs to the handling of escaped
    // exceptions, not to the box.
    app.ShowErrorBox("as is");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Other");
    EXPECT_EQ(boxes[0].text, "as is");
}

} // namespace
