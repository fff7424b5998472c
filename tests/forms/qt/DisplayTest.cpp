// Starting without a usable display: one clear line and exit status 1, where Qt
// itself would abort with a core dump.
#include "FormsTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <utility>
#include <vector>

namespace {

// One start of the probe: the variables it gets on top of a stripped system environment, and the
// exit code and exact error output expected of it.
struct DisplayCase {
    const char* name;
    std::vector<std::pair<QString, QString>> environment;
    int exitCode;
    const char* stderrText; // nullptr: not checked
};

void PrintTo(const DisplayCase& row, std::ostream* out) {
    *out << row.name;
}

class DisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, StartReportsWhatItCannotUse) {
    const DisplayCase& row = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These four are taken out first so that the session running the tests cannot decide the
    // result; whatever a row does not name is unset for the probe. The Unset row adds nothing back
    // and so expects '(unset)' in the message.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : row.environment)
        environment.insert(name, value);

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(FORMS_DISPLAY_PROBE), {});
    // False on a failed start as well as after 30 seconds; the exit status and code below mean
    // nothing until the process has ended.
    ASSERT_TRUE(probe.waitForFinished(30000));

    // An abort would count as CrashExit, so this tells an orderly exit with status 1 from a core
    // dump.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), row.exitCode);
    if (row.stderrText) {
        EXPECT_EQ(probe.readAllStandardError().toStdString(), row.stderrText);
    }
}

// WAYLAND_DISPLAY alone brings the Wayland line, ahead of the display error, and asking for xcb
// does not silence it. Headless keeps the same DISPLAY yet exits with 0, since the offscreen
// platform needs no X server.
INSTANTIATE_TEST_SUITE_P(
    Start, DisplayTest,
    testing::Values(
        DisplayCase{"NoServer", {{"DISPLAY", ":4242"}}, 1, "tivorel: cannot open display ':4242'\n"},
        DisplayCase{"Unset", {}, 1, "tivorel: cannot open display '(unset)'\n"},
        DisplayCase{"XcbAskedFor",
                    {{"DISPLAY", ":4242"}, {"QT_QPA_PLATFORM", "xcb"}},
                    1,
                    "tivorel: cannot open display ':4242'\n"},
        DisplayCase{"WaylandDisplay",
                    {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "wayland-9"}},
                    1,
                    "tivorel: Wayland session: the window runs on X11 (XWayland)\n"
                    "tivorel: cannot open display ':4242'\n"},
        DisplayCase{"WaylandSession",
                    {{"DISPLAY", ":4242"}, {"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "wayland"}},
                    1,
                    "tivorel: Wayland session: the window runs on X11 (XWayland)\n"
                    "tivorel: cannot open display ':4242'\n"},
        DisplayCase{"XcbAskedForInWaylandSession",
                    {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "wayland-9"}, {"QT_QPA_PLATFORM", "xcb"}},
                    1,
                    "tivorel: Wayland session: the window runs on X11 (XWayland)\n"
                    "tivorel: cannot open display ':4242'\n"},
        DisplayCase{"Headless", {{"DISPLAY", ":4242"}, {"QT_QPA_PLATFORM", "offscreen"}}, 0, nullptr}),
    RowName());

} // namespace
