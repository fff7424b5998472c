// The program started where there is no X server to talk to. Needs no server.
#include "E2eSupport.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

// A display number that nothing serves: no socket and no server lock file.
std::string AbsentDisplay() {
    int n = 999;
    // Either trace rules a number out, the socket or the lock file. If only X999's lock file
    // exists and nothing of 1000 does, the result is ":1000".
    while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
        ++n;
    return ":" + std::to_string(n);
}

TEST(NoDisplay, ExitsWithStatusOneAndOneLineNamingTheDisplay) {
    struct Case {
        const char* what;
        std::optional<std::string> display;
    };
    const Case cases[] = {
        {"DISPLAY unset", std::nullopt},
        {"DISPLAY empty", std::string()},
        {"no server at DISPLAY", AbsentDisplay()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program({{"DISPLAY", c.display}});
        // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT
        // lets them go on.
        ASSERT_TRUE(program.Started());
        const std::optional<int> status = program.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(status) << "still running after 60 s";
        // The status is in the form waitpid gives, so WEXITSTATUS counts only once WIFEXITED
        // holds; death by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
            << (WIFEXITED(*status) ? "exit status " : "ended by signal ")
            << (WIFEXITED(*status) ? WEXITSTATUS(*status) : WTERMSIG(*status));
        const std::string text = program.Stderr();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "stderr:\n" << text;
        // Together with the count this means exactly one complete line: "a\nb" has one newline but
        // fails here.
        EXPECT_TRUE(text.ends_with('\n')) << text;
        EXPECT_NE(text.find("cannot open display"), std::string::npos) << text;
        // An unset display has no value to read, and searching for an empty text would succeed in
        // any message.
        if (c.display && !c.display->empty()) {
            EXPECT_NE(text.find(*c.display), std::string::npos)
                << "the message does not name the display: " << text;
        }
    }
}

} // namespace
} // namespace e2e
