// What the program says of what the run's screen reports, in the words users and
// scripts see: a line on stderr at once, and a box from the event loop, never
// inside the tick or the jump that reported it (a modal box's loop would run
// further ticks on top of the half-done one).
#include "ui/ProgramScreen.h"
#include "forms/Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls the callbacks in the options directly, in place of a real screen session, and records what
// the program says through them.
class ProgramScreen : public testing::Test {
  protected:
    ProgramScreen() : options(ProgramScreenOptions(notice)) {
        app.Initialize();
        app.SetTitle("Tivorel");
        // The hook stands in for the modal box, which would wait for a user. Each box is kept as
        // "title: text".
        app.SetMessageBoxHook([this](const std::string& title, const std::string& text, TMessageBoxIcon) {
            boxes.push_back(title + ": " + text);
        });
    }

    // Runs the event loop until a box is shown, or for a second at most.
    void RunUntilABox() {
        // Gives up without an error of its own; the caller's comparison then fails on the empty
        // list.
        for (int i = 0; i < 1000 && boxes.empty(); ++i) {
            app.ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TApplication app;
    std::vector<std::string> boxes;
    // Has to stay declared before options: members are built in this order, and the constructor
    // hands notice to ProgramScreenOptions, whose callbacks later write to it.
    std::string notice;
    session::ScreenOptions options;
};

TEST_F(ProgramScreen, SaysWhatHappenedWhileRunningOnStderrAtOnceAndInOneBoxAfterTheEvent) {
    // Each row holds a report to make, the exact stderr line with its line feed, and the box as
    // the hook records it. The two wordings differ on purpose, so both are spelt out.
    const struct {
        const char* name;
        std::function<void(session::ScreenOptions&)> report;
        const char* line;
        const char* box;
    } cases[] = {
        {"sharing ended", [](session::ScreenOptions& o) { o.sharingEnded(); },
         "tivorel: the screen sharing session ended; only windows of X11 programs can be sampled now\n",
         "Tivorel: Screen sharing has ended. Only windows of X11 programs can be sampled now."},
        {"jump not allowed in the dialog",
         [](session::ScreenOptions& o) { o.pointerNotMoved(session::PointerNotMoved::NotAllowed); },
         "tivorel: cannot move the pointer: moving it was not allowed in the screen sharing dialog "
         "(\"Allow remote interaction\" was left unticked)\n",
         "Tivorel: The pointer cannot be moved: moving it was not allowed in the screen sharing dialog "
         "(\"Allow remote interaction\" was left unticked)."},
        {"jump with only X11 to go on",
         [](session::ScreenOptions& o) { o.pointerNotMoved(session::PointerNotMoved::X11Only); },
         "tivorel: cannot move the pointer: without screen sharing the Wayland desktop does not let X11 "
         "programs move it\n",
         "Tivorel: The pointer cannot be moved: without screen sharing the Wayland desktop does not let X11 "
         "programs move it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so the box of the case before must go, or RunUntilABox
        // would return at once.
        boxes.clear();
        // The capture has to start before the report, and reading it ends it, so each case starts
        // its own.
        testing::internal::CaptureStderr();
        c.report(options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // No events have been processed yet, so a box here would have been opened from within the
        // callback.
        EXPECT_TRUE(boxes.empty()) << "shown inside the event that reported it";
        RunUntilABox();
        // Comparing the whole list also fails when the same report brings up two boxes.
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    }
}

TEST_F(ProgramScreen, WhatOpeningFoundIsSaidOnStderrAndLeftForTheBoxAtStart) {
    testing::internal::CaptureStderr();
    // A warning goes to stderr only. A refusal also fills notice, with the same reason built into
    // a longer sentence, as the two expectations below show.
    options.screenWarning("the screen's pixels cannot be read");
    options.streamsRefused("the user cancelled the screen sharing dialog");
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "tivorel: the screen's pixels cannot be read\n"
        "tivorel: cannot sample the whole Wayland desktop: the user cancelled the screen sharing dialog\n");
    EXPECT_EQ(notice,
              "The whole screen cannot be sampled: the user cancelled the screen sharing dialog. Only "
              "windows of X11 programs can be sampled.");
    EXPECT_TRUE(boxes.empty()) << "OpenProgramScreen shows it once the screen is open";
}

TEST_F(ProgramScreen, EndsWithStatus1AndOneLineWhenTheDisplayGoes) {
    // EXPECT_EXIT runs the callback in a child process, so it may end the program without ending
    // the test run. The status and the child's stderr are what is checked.
    EXPECT_EXIT(options.displayLost(":7"), testing::ExitedWithCode(1),
                "^tivorel: lost the connection to the X server ':7'\n$");
}

} // namespace
