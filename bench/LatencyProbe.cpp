// Measures, from outside, how long a program's window takes to show a change,
// for bench/latency.sh. Three kinds of change:
//   move    the pointer jumps (XTest, absolute) to a spot of a textured screen
//           whose neighbourhood differs from the last one;
//   screen  the pointer stays still over a small window of ours, which we fill
//           with the other of two colours;
//   motion  the pointer keeps moving, --rate-hz times a second, round a cycle of
//           --spots spots whose neighbourhoods share no pixel (latency/Motion.h).
// The program's window is watched through DAMAGE (raw rectangles): every drawing
// into it is reported, so we never poll its pixels. Each reported rectangle is read
// back (GetImage) and compared with our copy of the window; only a real change
// counts, since programs repaint with unchanged content too. The latency of an
// event runs from a time stamp taken just before the request that makes the change
// is sent to the arrival of the first damage report whose rectangle, read back,
// differs. A GetInputFocus round trip right after the request confirms that the
// server has it; its median time is reported (sent_to_confirmed_p50), not
// subtracted.
// With --mover COMMAND the move kind goes through a helper instead of XTest, for a
// pointer that only the compositor can move (Xwayland's XTest reaches no further
// than Xwayland): COMMAND runs under /bin/sh with pipes on its stdin and stdout,
// prints one line starting "ready" once it can move the pointer, then takes lines
// "warp X Y" and answers each with one line, "ok" or "error MESSAGE"
// (tests/e2e-wayland/mutter_pointer does). The change is then timed from just
// before its line is written, and confirmed when the helper answers it.
//
//   tivorel_latency_probe (--pid PID | --window ID) --kind move|screen [options]
//
// Output: one line of key=value pairs on stdout: the window, events, shown,
// timeouts, p50 p90 p99 max in ms (a timeout ranks above every shown event, so a
// percentile that lands on one reads ">T"), the refresh period seen while idle,
// damage reports while idle and while measuring and how many of them changed
// nothing, areas that changed by themselves while idle (passed over later),
// events whose change another report over the same pixels may have made instead
// (ambiguous, with the widest gap between the two), and p50 p99 max of the
// latency by the server's own clock (whole ms; latency/ServerClock.h). With --log FILE,
// one line per measured event: its number, the latency in ms or "timeout", the
// time from the stamp to the server's confirming it had the request in ms, and
// the latency by the server's clock in whole ms, or "-".
// The motion kind adds: spots, known_spots (those with a picture of their own),
// unsteady_spots (whose picture differed between two visits), moves_per_s as
// sent, paints (changes outside the restless areas), unmatched (paints whose
// picture was no known spot's: half drawn, or a spot left out) and stale (paints
// of a spot older than one already shown); it has no server clock ("-").
// Exits 1 when no event was shown, or on any failure; 2 on a bad command line.
// Here the run's order; the parts are in latency/: the command line (Options),
// the stamped event queue (StampedEvents), our copy of the window's pixels
// (Picture) and the watching of its damage (Watch), the helper behind --mover
// (Mover), one class per kind of change (PointerJump, ScreenChange, Motion),
// and the report (Report).
#include "latency/Change.h"
#include "latency/Motion.h"
#include "latency/Options.h"
#include "latency/PointerJump.h"
#include "latency/Report.h"
#include "latency/ScreenChange.h"
#include "latency/Watch.h"
#include "latency/WindowLookup.h"
#include "latency/Xcb.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace latency;

// The DAMAGE extension's event code; XTEST too unless a helper moves the pointer.
uint8_t CheckExtensions(xcb_connection_t* c, const Options& o) {
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present)
        Fail("the server has no DAMAGE extension");
    // The server keeps no damage for a client that has not said its version.
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(c, &xcb_test_id);
    if (o.mover.empty() && (!test || !test->present))
        Fail("the server has no XTEST extension");
    return static_cast<uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
}

xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t root, const Options& o) {
    if (o.window)
        return o.window;
    const Clock::time_point until = Clock::now() + FromMs(o.waitS * 1000);
    xcb_window_t window = 0;
    while (!(window = FindByPid(c, root, o.pid))) {
        if (Clock::now() > until)
            Fail("no viewable window with _NET_WM_PID " + std::to_string(o.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return window;
}

// A caret blinks in a focused field. Focus given to nothing or to the root
// goes straight back to the program (the window manager falls back to its last
// window), so it goes to a window of ours, which no window manager handles:
// `ours`, when there is one, or a pixel-sized one without a background, in a
// corner, which is returned.
xcb_window_t TakeFocus(xcb_connection_t* c, const xcb_screen_t& screen, xcb_window_t ours) {
    xcb_window_t made = 0;
    if (!ours) {
        made = xcb_generate_id(c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, made, screen.root, 0,
                          static_cast<int16_t>(screen.height_in_pixels - 1), 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, made);
    }
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, ours ? ours : made, XCB_CURRENT_TIME);
    return made;
}

std::unique_ptr<Change> MakeChange(const Setting& s) {
    switch (s.o.kind) {
    case Kind::Screen:
        return std::make_unique<ScreenChange>(s);
    case Kind::Motion:
        return std::make_unique<Motion>(s);
    case Kind::Move:
        break;
    }
    if (!s.o.mover.empty())
        return std::make_unique<MoverJump>(s);
    return std::make_unique<PointerJump>(s);
}

int Run(xcb_connection_t* c, const Options& o) {
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint8_t damageEvent = CheckExtensions(c, o);
    const xcb_window_t window = FindWindow(c, screen.root, o);
    const Placement place = Place(c, screen.root, window);
    const Rect screenRect{0, 0, screen.width_in_pixels, screen.height_in_pixels};
    const Rect onScreen = place.onRoot.Intersect(screenRect);
    if (onScreen.Empty())
        Fail("the window is off the screen");
    const Rect visible{onScreen.x - place.onRoot.x, onScreen.y - place.onRoot.y, onScreen.width,
                       onScreen.height};
    if (o.x < 0 || o.y < 0)
        Fail("give --x and --y");

    std::mt19937 random(o.seed);
    const std::unique_ptr<Change> change = MakeChange({c, screen, o, random, place.frame});
    const xcb_window_t focus = o.unfocus ? TakeFocus(c, screen, change->Focusable()) : 0;
    Watch watch(c, screen.root, window, visible, damageEvent);
    change->Rest(o.x, o.y);
    xcb_flush(c);
    watch.Events().RoundTrip();
    watch.Load();

    // Let the program settle on the resting pointer, then watch it idle.
    watch.Drain(Clock::now() + FromMs(500), nullptr);
    Report report;
    report.window = window;
    report.events = static_cast<size_t>(o.events);
    report.timeoutMs = o.timeoutMs;
    report.idleS = o.idleMs / 1000;
    report.idle = watch.LearnIdle(o.idleMs, o.trace);
    report.periodMs = o.periodMs >= 0 ? o.periodMs : watch.IdlePeriod();
    change->Measure(watch, report.periodMs, report);
    report.restlessAreas = watch.RestlessAreas();

    watch.Finish();
    change->Finish();
    if (focus)
        xcb_destroy_window(c, focus);
    xcb_flush(c);
    Print(report);
    return report.shown.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        Fail("cannot open the display");
    const int status = Run(c, options);
    xcb_disconnect(c);
    return status;
}
