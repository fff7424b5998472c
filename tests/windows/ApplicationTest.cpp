/*
 * Checks how the application starts a main form, runs its message loop and ends it, and what it
 * does with exceptions that handlers let out. The tests create a form through the application, let
 * a one-millisecond timer drive the loop, and close the form from a tick, since Run returns only
 * then. Most errors go to the fixture's list of recorded boxes; the last test takes that hook away
 * and looks at the real system box through window enumeration.
 */
#include "WindowsTestSupport.h"

#include <stdexcept>

namespace {

using ApplicationTest = WindowsTest;

// A form as a program writes one: controls in the constructor, work in OnCreate.
class TStartForm : public TForm {
  public:
    explicit TStartForm(TComponent* owner) : TForm(owner) {
        Label1 = new TLabel(this);
        Label1->SetParent(this);
        // This only stores the handler. It runs later, from CreateForm, when the constructor is
        // done and the label exists.
        OnCreate = BindEvent(this, &TStartForm::FormCreate);
    }

    void FormCreate(TObject*) {
        // Noted before the throw, so the test can read it even when the handler fails.
        labelWindowAtCreate = Label1 && IsWindow(WindowOf(*Label1));
        if (throwOnCreate)
            throw std::runtime_error("cannot start");
    }

    TLabel* Label1 = nullptr;
    bool labelWindowAtCreate = false;
    // Static because CreateForm builds the form itself: there is no object on which a test could
    // set this before OnCreate runs.
    static inline bool throwOnCreate = false;
};

TEST_F(ApplicationTest, OnCreateRunsOnceTheControlsExistAndItsErrorIsReported) {
    TStartForm::throwOnCreate = true;
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    // Reset at once, since later tests in the same process create this form too.
    TStartForm::throwOnCreate = false;

    // An error in OnCreate does not undo the creation: the pointer is set and the form is the main
    // form.
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(Form1->labelWindowAtCreate);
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
        // Closing on the third tick must also stop the ticks, so the count below is exactly 3.
        if (++ticks == 3)
            Form1->Close();
    };
    app.Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(IsWindowVisible(WindowOf(*Form1)));
}

// Something a handler throws, and the text the error box must show for it.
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
        // The first tick throws, the second does nothing and the third closes the form. Run can
        // therefore only return if the loop and the timer survive the error.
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

// The rows follow the order of characters: a full stop is added when the last character sorts
// after '.'. So 'e' and '?' get one, while '!' sorts before it and stays as it is, and a final '.'
// is not doubled. What is not an exception object has no message and gets a fixed text.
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

// The system's message boxes of this thread that are on screen.
std::vector<HWND> OpenMessageBoxes() {
    std::vector<HWND> found;
    // The enumeration is finished when this call returns, so the callback may write to the local
    // list through its address. The lambda can capture nothing, as Windows takes a plain function
    // pointer.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // #32770 is the system's window class for dialogs, message boxes included.
            if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            // TRUE keeps the enumeration going; FALSE would stop it at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

struct BoxContent {
    std::wstring text;
    bool icon = false;
};

BoxContent ContentOf(HWND box) {
    BoxContent content;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) {
            auto& found = *reinterpret_cast<BoxContent*>(out);
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (_wcsicmp(name, L"Static") != 0)
                return TRUE;
            // The icon and the message are both static controls. The type bits of the style tell
            // them apart, and a static without text is passed over.
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                found.icon = true;
            else if (const std::wstring text = TextOf(child); !text.empty())
                found.text = text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&content));
    return content;
}

// The real box: modal, yet the timer keeps ticking under it, and the errors of
// those ticks open no more boxes.
TEST_F(ApplicationTest, OpenErrorBoxKeepsTicksGoingAndStaysTheOnlyOne) {
    // Without the fixture's hook the application opens the system's own box.
    app.SetMessageBoxHook(nullptr);
    TStartForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    std::vector<HWND> open;
    BoxContent content;
    std::wstring title;
    timer->OnTimer = [&](TObject*) {
        // Ticks 1 to 19 throw. The first opens the box, and the following ones arrive from the
        // box's own message loop while it is still open.
        if (++ticks < 20)
            throw Exception("tick failed");
        // Stops the timer first, so that the count stays at 20 while the posted messages are
        // handled.
        timer->SetEnabled(false);
        open = OpenMessageBoxes();
        if (open.size() == 1) {
            content = ContentOf(open[0]);
            title = TextOf(open[0]);
            // Answers the box as its OK button would. Posted and not sent, because this handler
            // runs inside the box's loop and should return before the box closes.
            PostMessageW(open[0], WM_COMMAND, IDOK, 0);
        }
        // Posted whatever number of boxes was found, so that a wrong number ends in a failed check
        // and not in a loop without end.
        PostMessageW(WindowOf(*Form1), WM_CLOSE, 0, 0);
    };
    app.Run();

    EXPECT_EQ(ticks, 20);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(title, L"Tivorel");
    EXPECT_EQ(content.text, L"tick failed.");
    EXPECT_TRUE(content.icon);
    EXPECT_TRUE(OpenMessageBoxes().empty());
}

} // namespace
