#!/usr/bin/python3
"""Tivorel on a headless GNOME Wayland desktop, end to end.

    e2e_wayland_test.py [--tivorel PATH] [--mutter-pointer PATH] [--timeout SECONDS]
                        [--sessions NAME,...]

Starts a desktop of its own (tools/wayland-desktop.sh), runs the program with
its portal session granted, and checks what it shows against mutter's own
view of the pointer and of the screen (mutter_pointer, built here unless a
build is given); then runs it once more with the portal refused, once on
two monitors whose primary is the right one, once shared without remote
interaction, and once refused with a jump that X11 alone cannot make. Every
case prints PASS or FAIL; the last line is "N passed, M failed". --sessions
picks others, such as the fault sessions, where a daemon of the desktop ends
while the program samples.

Points are a monitor's own, as mutter_pointer takes them; the program counts
from the primary monitor's corner, which lies at shift in them.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import magnifier_check  # noqa: E402
import tivorel_atspi as ui  # noqa: E402
from desktop import HERE, ROOT, Desktop, build_mutter_pointer  # noqa: E402
from mutter_client import MutterPointer  # noqa: E402

NO_SIGNAL = "No signal!"
RETURN = 0xff0d
# A native window's colour that no default of the desktop or the program has.
SOLID = (0x2E, 0x8B, 0x57)
A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}
REFUSAL_LINE = "tivorel: cannot sample the whole Wayland desktop: "
ENDED_LINE = "tivorel: the screen sharing session ended"
NOT_MOVED_LINE = "tivorel: cannot move the pointer: "
NOT_ALLOWED_LINE = NOT_MOVED_LINE + "moving it was not allowed in the screen sharing dialog"
X11_ONLY_LINE = NOT_MOVED_LINE + "without screen sharing the Wayland desktop does not let X11 programs move it"
REFUSAL_SAID = ("The whole screen cannot be sampled: ", "Only windows of X11 programs can be sampled.")
SESSIONS = ("granted", "refused", "primary-right", "view-only", "refused-jump")
# A daemon of the desktop ends, by its pid, while the program samples.
FAULT_SESSIONS = ("pipewire-ends", "wireplumber-ends", "mutter-killed", "mutter-terminated")
X_LOST_LINE = "tivorel: lost the connection to the X server"
SANITIZER_SIGNS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer")
# How long a fault may take to be answered before it counts as a hang. The goal
# is 2 s; the time taken is printed for the notes, never asserted.
FAULT_BOUND = 30.0
# Each monitor of the two-monitor session; small, as mutter renders both in software.
SIDE_BY_SIDE = (640, 480)


class Failure(Exception):
    pass


class Miss:
    """A probe's false answer that says what was seen instead."""

    def __init__(self, detail):
        self.detail = detail

    def __bool__(self):
        return False

    def __repr__(self):
        return self.detail


def poll(what, probe, timeout, step=0.25):
    """probe() until it returns a true value; Failure naming what and the last value."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except Exception as error:  # an answer from a window that is still coming up
            last = f"{type(error).__name__}: {error}"
            value = None
        else:
            value = last
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"{what} not seen within {timeout:g} s; last: {last!r}")
        time.sleep(step)


def rgb_text(c):
    return f"{c[0]}, {c[1]}, {c[2]}"


def hex_text(c):
    return "%02X%02X%02X" % c


class Run:
    def __init__(self, args):
        self.args = args
        self.timeout = args.timeout
        self.passed = 0
        self.failed = 0
        # Where the screen's origin lies in the monitor's points.
        self.shift = (0, 0)

    def case(self, name, body, *params):
        try:
            body(*params)
        except Failure as failure:
            print(f"FAIL {name}: {failure}", flush=True)
            self.failed += 1
        except Exception:
            print(f"FAIL {name}: {traceback.format_exc()}", flush=True)
            self.failed += 1
        else:
            print(f"PASS {name}", flush=True)
            self.passed += 1

    # ---- the pieces every case uses ----

    def grab(self):
        return self.pointer.grab(os.path.join(self.desktop.scratch, "frame.ppm"))

    def warp(self, point):
        self.pointer.warp(*point)
        poll(f"mutter's pointer at {point}", lambda: self.pointer.where() == tuple(point), self.timeout)

    def on_screen(self, point):
        return point[0] + self.shift[0], point[1] + self.shift[1]

    def settled(self, point):
        """Waits until the program shows point, then its readouts and a frame
        grabbed after them (the screen under them is still)."""
        x, y = self.on_screen(point)
        want = f"{x}, {y}"
        readouts = poll(f"position readout {want!r}",
                        lambda: (r := self.window.readouts())["position"] == want and r, self.timeout)
        return readouts, self.grab()

    def expect_colour_at(self, point, colour=None):
        """The colour readouts at point say the frame's pixel there (and colour, when given)."""
        self.warp(point)

        def matches():
            readouts, frame = self.settled(point)
            pixel = frame.pixel(*point)
            wanted = {"colour": rgb_text(pixel), "hex": hex_text(pixel)}
            seen = {k: readouts[k] for k in wanted}
            if seen == wanted and (colour is None or pixel == colour):
                return True
            return Miss(f"readouts {seen}, frame {wanted}")
        poll(f"colour readouts at {point} equal to the frame's pixel", matches, self.timeout)

    def image_extents(self):
        return ui.extents(self.window.image())

    # ---- cases with the portal granted ----

    def readouts_follow(self, point, colour=None):
        self.expect_colour_at(point, colour)

    def magnifier(self, point):
        self.warp(point)

        def compare():
            _, frame = self.settled(point)
            # Read afresh each time: mutter may still be placing the window.
            x, y, w, h = self.image_extents()
            if (w, h) != (magnifier_check.FRAME_WIDTH, magnifier_check.FRAME_HEIGHT):
                return Miss(f"Image1 is {w}x{h} over AT-SPI")
            diffs = magnifier_check.differences(frame, (x, y), point)
            return not diffs or Miss(f"Image1 at {x},{y}: {len(diffs)} pixels differ, first "
                                     f"(picture pixel, seen, wanted) {diffs[:3]}")
        poll(f"the magnifier equal to the enlargement around {point}", compare, self.timeout)

    def hover(self, off_point):
        x, y, w, h = self.image_extents()
        on = (x + w // 3, y + h // 3)
        self.warp(on)
        poll("'No signal!' in both colour readouts over Image1",
             lambda: (r := self.window.readouts())["colour"] == NO_SIGNAL and r["hex"] == NO_SIGNAL,
             self.timeout)

        def noise():
            # Black and white speckles, with the caption's text over part of them.
            frame = self.grab()
            pixels = [frame.pixel(x + fx, y + fy) for fy in range(h) for fx in range(w)]
            black, white = pixels.count((0, 0, 0)), pixels.count((255, 255, 255))
            return (black > len(pixels) // 4 and white > len(pixels) // 4) or \
                Miss(f"{black} black and {white} white of {len(pixels)} pixels")
        poll("black and white noise in Image1", noise, self.timeout)
        self.expect_colour_at(off_point)

    def jump(self, edit_index, origin, offsets):
        edits = self.window.edits()
        for edit, text in zip(edits, (*map(str, origin), *map(str, offsets))):
            ui.set_text(edit, text)
        target = (origin[0] + offsets[0] - self.shift[0], origin[1] + offsets[1] - self.shift[1])
        start = (target[0] + 200, target[1] + 150)
        self.warp(start)
        self.settled(start)
        if not ui.grab_focus(edits[edit_index]):
            raise Failure("the edit did not take the focus")
        # A fresh virtual keyboard may lose its first key while Xwayland takes
        # its keymap; a jump to the same place again is harmless.
        def pressed():
            self.pointer.key(RETURN)
            return poll(f"mutter's pointer at {target}", lambda: self.pointer.where() == target, 5,
                        step=0.1)
        poll(f"a jump to {target}", pressed, self.timeout, step=0)
        self.settled(target)
        want = f"{offsets[0]}, {offsets[1]}"
        poll(f"the readout relative to the origin {want!r}",
             lambda: (r := self.window.relative_readout()) == want or Miss(r), self.timeout)

    def native_window(self):
        """The solid window's rectangle in a frame: (left, top, right, bottom)."""
        def find():
            frame = self.grab()
            hits = [(x, y) for y in range(0, frame.height, 8) for x in range(0, frame.width, 8)
                    if frame.pixel(x, y) == SOLID]
            if len(hits) < 100:
                return None
            xs, ys = [p[0] for p in hits], [p[1] for p in hits]
            return min(xs), min(ys), max(xs), max(ys)
        return poll("the native Wayland window's colour in the frame", find, self.timeout, step=0.5)

    # ---- the refusal ----

    def one_line(self, lines):
        if len(lines) != 1:
            raise Failure(f"one line wanted on stderr, seen: {lines}")

    def boxes(self, app):
        return [w for w in ui.children(app) if ui.role(w) in ("dialog", "alert")]

    def refusal(self, program, app_probe):
        app = poll("the refused program on the accessibility bus", app_probe, self.timeout)
        self.one_box_then_x11(program, app, REFUSAL_SAID)

    def one_box_then_x11(self, program, app, said, follow=True, colour=True):
        """One box titled Tivorel that says every part of said; once it is
        closed, no other, and the readouts follow the pointer over the program's
        own window as X shows it (when follow: the pointer can be moved), the
        colour too (when colour: mutter_pointer's frames are still live)."""
        self.one_box(program, app, said)
        if not follow:
            return
        window = ui.TivorelWindow(app)
        # Without the portal the program still sees its own X11 window: where the
        # pointer is, and the colour there as the screen shows it.
        x, y, _, _ = ui.extents(window.window)
        for point in ((x + 20, y + 13), (x + 50, y + 143)):
            self.pointer.warp(*point)
            want = f"{point[0]}, {point[1]}"

            def colour_over_window():
                readouts = window.readouts()
                if readouts["position"] != want:
                    return Miss(f"readouts {readouts}")
                if not colour:
                    return True
                pixel = self.grab().pixel(*point)
                return readouts["colour"] == rgb_text(pixel) or \
                    Miss(f"readouts {readouts}, the screen {rgb_text(pixel)}")
            poll(f"position readout {want!r} and the screen's colour over the program's window",
                 colour_over_window, self.timeout)

    def one_box(self, program, app, said, watch=lambda: None):
        """One box titled Tivorel that says every part of said, closed with its
        button; then no other for a while, with watch() called all along."""
        def box_up():
            watch()
            return self.boxes(app)
        box = poll("an error box", box_up, self.timeout)
        if len(box) != 1 or ui.text_of(box[0]) != "Tivorel":
            raise Failure(f"boxes: {[(ui.role(b), ui.text_of(b)) for b in box]}")
        texts = [ui.text_of(n) for n in walk(box[0])]
        if not any(all(part in (t or "") for part in said) for t in texts):
            raise Failure(f"the box says {texts}")
        buttons = [n for n in walk(box[0]) if ui.role(n) == "push button"]
        if not buttons:
            raise Failure("the box has no button")
        buttons[0].do_action(0)
        poll("the box closed", lambda: not self.boxes(app), self.timeout)
        self.no_box_for_a_while(program, app, "after the first was closed", watch)

    def no_box_for_a_while(self, program, app, when, watch=lambda: None):
        # A box would come within the next ticks; watch for a while.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            watch()
            if self.boxes(app):
                raise Failure(f"a second box appeared {when}")
            if program.poll() is not None:
                raise Failure(f"the program ended with {program.returncode} after the box")
            time.sleep(0.25)

    # ---- a jump that cannot reach the real pointer ----

    def lines(self, err, prefix):
        err.flush()
        err.seek(0)
        return [line for line in err.read().splitlines() if line.startswith(prefix)]

    def jump_not_moved(self, program, app, err, start, line, said):
        """Return in Edit3 with the fields at 100, 50, 250, 300, mutter's pointer
        at start: one line on stderr that begins with line and one box that says
        every part of said; mutter's pointer stays at start, no readout ever
        shows the target (350, 350, or 250, 300 from the origin) and the fields
        keep their texts. A second jump says nothing more."""
        texts = ("100", "50", "250", "300")
        target, relative = "350, 350", "250, 300"
        edits = self.window.edits()
        for edit, text in zip(edits, texts):
            ui.set_text(edit, text)
        self.warp(start)
        self.settled(start)
        shown = []

        def watch():
            readouts = self.window.readouts()
            seen = (readouts["position"], self.window.relative_readout())
            if seen[0] == target or seen[1] == relative:
                shown.append(seen)

        def answered():
            """Anything the jump may have done, for pressed() to stop at."""
            watch()
            return shown or self.pointer.where() != tuple(start) or self.lines(err, NOT_MOVED_LINE)

        def pressed():
            # As in jump(): the first key of a fresh virtual keyboard may be lost.
            self.pointer.key(RETURN)
            return poll("an answer to Return", answered, 5, step=0.1)
        if not ui.grab_focus(edits[2]):
            raise Failure("Edit3 did not take the focus")
        poll("an answer to Return in Edit3", pressed, self.timeout, step=0)

        def unmoved(when):
            if shown:
                raise Failure(f"{when}, the readouts showed the target the pointer never reached: {shown[0]}")
            if self.pointer.where() != tuple(start):
                raise Failure(f"{when}, mutter's pointer moved from {start} to {self.pointer.where()}")
            kept = tuple(ui.edit_text(e) for e in self.window.edits())
            if kept != texts:
                raise Failure(f"{when}, the fields say {kept}, not {texts}")
        unmoved("after the jump")
        self.one_box(program, app, said, watch)
        self.one_line(self.lines(err, NOT_MOVED_LINE))
        if not self.lines(err, line):
            raise Failure(f"the line on stderr is not {line!r}: {self.lines(err, NOT_MOVED_LINE)}")
        unmoved("after the box")

        if not ui.grab_focus(self.window.edits()[2]):
            raise Failure("Edit3 did not take the focus again")
        self.pointer.key(RETURN)
        self.no_box_for_a_while(program, app, "at the second jump", watch)
        self.one_line(self.lines(err, NOT_MOVED_LINE))
        unmoved("after the second jump")

    # ---- a daemon of the desktop ends while the program samples ----

    def fault(self, name):
        """Kills a daemon by its pid once the streams serve, and checks that
        the program says so once and goes on, or ends with a code that says why."""
        program, err = self.start_program("accept")
        app = poll("the program's window on the accessibility bus", ui.find_application, self.timeout)
        self.window = ui.TivorelWindow(app)
        self.case("before the fault: readouts follow the pointer", self.readouts_follow, (600, 500))
        err.flush()
        start = err.seek(0, os.SEEK_END)
        said = ("Screen sharing has ended.", "Only windows of X11 programs can be sampled now.")
        if name == "pipewire-ends":
            # mutter closes its own sessions with PipeWire, and mutter_pointer's
            # with them: nothing is left to move the pointer.
            killed = self.kill("pipewire")
            self.case("the PipeWire daemon ends: one box, and the program goes on",
                      self.box_after_fault, "pipewire", killed, program, app, said, False)
        elif name == "wireplumber-ends":
            # The session manager's links go with it: the stream pauses.
            killed = self.kill("wireplumber")
            self.case("WirePlumber ends: one box, then the readouts follow the pointer on X",
                      self.box_after_fault, "wireplumber", killed, program, app, said, True)
        elif name == "mutter-killed":
            killed = self.kill("mutter", signal.SIGKILL)
            self.case("mutter is killed: the program exits 1, saying the X server went",
                      self.exits_with_x, "mutter SIGKILL", killed, program, err, start)
        else:
            self.case("mutter hangs after SIGTERM: the program waits with it, then exits 1 "
                      "when it is killed", self.mutter_terminated, program, err, start)
        self.case("after the fault: one line on stderr", self.one_fault_line, name, err, start)
        self.case("after the fault: no crash", self.no_crash, program, err)
        self.desktop.end(program)

    def kill(self, daemon, sig=signal.SIGTERM):
        killed = time.monotonic()
        pid = self.desktop.end_started(daemon, sig)
        print(f"# {daemon} (pid {pid}) sent {signal.Signals(sig).name}", flush=True)
        return killed

    def box_after_fault(self, what, killed, program, app, said, follow):
        poll("an error box", lambda: self.boxes(app), FAULT_BOUND, step=0.05)
        print(f"# {what} ended: the box came {time.monotonic() - killed:.2f} s after the kill", flush=True)
        # mutter_pointer's stream lost its links with the program's: its frames
        # stay as they were when the daemon ended.
        self.one_box_then_x11(program, app, said, follow, colour=False)

    def exits_with_x(self, what, killed, program, err, start):
        try:
            code = program.wait(timeout=FAULT_BOUND)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {FAULT_BOUND:g} s after {what}")
        print(f"# {what}: the program exited {code} {time.monotonic() - killed:.2f} s after the kill",
              flush=True)
        lines = self.said_since(err, start)
        if code != 1 or not lines or not lines[-1].startswith(X_LOST_LINE):
            with open(err.name) as whole:
                raise Failure(f"exit code {code} (1 wanted), its last lines {lines}; "
                              f"its whole stderr: {whole.read()!r}")

    def mutter_terminated(self, program, err, start):
        """mutter 43 answers SIGTERM with a teardown that spins for ever while a
        screen-cast session is open: the desktop freezes, PipeWire tells the
        stream nothing, and the pointer stays where the readouts say. The
        program must stay up and say nothing false, and answer mutter's end."""
        killed = time.monotonic()
        pid = self.desktop.end_started("mutter")
        deadline = killed + 10
        while running(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        if running(pid):
            print("# mutter still runs 10 s after SIGTERM: the desktop is frozen", flush=True)
            if program.poll() is not None:
                raise Failure(f"the program ended with {program.returncode} while mutter hung")
            lines = self.said_since(err, start)
            if lines:
                raise Failure(f"the program said {lines} while mutter hung")
            # Its own event loop still answers, and shows no box.
            if self.boxes(self.window.app):
                raise Failure("a box while mutter hung")
            self.window.readouts()
            killed = time.monotonic()
            os.kill(pid, signal.SIGKILL)
            what = "mutter SIGKILL after the hang"
        else:
            print(f"# mutter ended {time.monotonic() - killed:.2f} s after SIGTERM", flush=True)
            what = "mutter SIGTERM"
        self.exits_with_x(what, killed, program, err, start)

    def said_since(self, err, start):
        err.flush()
        err.seek(start)
        return [line for line in err.read().splitlines() if line.startswith("tivorel:")]

    def one_fault_line(self, name, err, start):
        """The end of the sharing, said once; when mutter went, the line that
        says the X server went may follow, the one the exit code goes with."""
        lines = self.said_since(err, start)
        ended = [line for line in lines if line.startswith(ENDED_LINE)]
        x_lost = [line for line in lines if line.startswith(X_LOST_LINE)]
        others = [line for line in lines if line not in ended + x_lost]
        if name.startswith("mutter"):
            if len(x_lost) != 1 or len(ended) > 1 or others:
                raise Failure(f"one line saying the X server went wanted (after at most one "
                              f"saying the sharing ended), seen: {lines}")
        else:
            self.one_line(lines)
            if not ended:
                raise Failure(f"the line does not say the sharing ended: {lines}")

    def no_crash(self, program, err):
        code = program.poll()
        if code is not None and code < 0:
            raise Failure(f"the program was ended by signal {-code}")
        err.flush()
        err.seek(0)
        text = err.read()
        signs = [sign for sign in SANITIZER_SIGNS if sign in text]
        if signs:
            raise Failure(f"a sanitizer report on stderr: {signs}")

    # ---- the whole run ----

    def start_program(self, answer):
        err = open(os.path.join(self.desktop.scratch, f"tivorel-{answer}.err"), "w+")
        program = self.desktop.spawn([self.args.tivorel], A11Y_ENV, stdout=subprocess.DEVNULL,
                                     stderr=err)
        dialog = self.desktop.spawn(["/usr/bin/python3", os.path.join(HERE, "portal_dialog.py"),
                                     answer, "--timeout", str(self.timeout)])
        if dialog.wait(timeout=self.timeout + 30) != 0:
            err.flush()
            err.seek(0)
            raise Failure(f"portal_dialog.py {answer} failed; the program's stderr: {err.read()!r}")
        return program, err

    def granted(self):
        program, err = self.start_program("accept")
        app = poll("the program's window on the accessibility bus", ui.find_application, self.timeout)
        self.window = ui.TivorelWindow(app)
        x, y, w, h = ui.extents(self.window.window)
        print(f"# the program's window at {x},{y} {w}x{h}; Image1 at {self.image_extents()}", flush=True)

        self.case("readouts follow the pointer over the bare desktop", self.readouts_follow, (600, 500))
        self.case("readouts follow the pointer to another place", self.readouts_follow, (900, 700))
        for name, edit, origin, offsets in (("Edit3", 2, (100, 50), (250, 300)),
                                            ("Edit4", 3, (400, 300), (150, 200))):
            self.case(f"Enter released in {name} jumps to origin + offsets", self.jump, edit, origin,
                      offsets)
        self.case("the magnifier is the enlargement around the pointer, with the ring",
                  self.magnifier, (700, 500))
        # The edge of the picture shows the pixel beyond the monitor as whatever
        # the program reads there; keep the whole area on the monitor.
        for name, point in (("the program's own caption (X11)", (20, 50)),
                            ("the bare desktop (Wayland)", (600, 400))):
            self.case(f"hovering Image1 says No signal!, leaving it onto {name} brings the colour back",
                      self.hover, point)
        # The hover cases may leave the view stuck; the program's own window
        # gives it a leave it cannot miss before the native window's cases.
        self.pointer.warp(20, 50)

        solid = self.desktop.spawn(["/usr/bin/python3", os.path.join(HERE, "solid_window.py"),
                                    hex_text(SOLID)])
        try:
            rect = [None]

            def readouts_over_native():
                rect[0] = self.native_window()
                left, top, right, bottom = rect[0]
                self.expect_colour_at(((left + right) // 2, (top + bottom) // 2), SOLID)
            self.case("readouts show a native Wayland window's colour", readouts_over_native)
            if rect[0]:
                left, top, right, bottom = rect[0]
                self.case("the magnifier over a native window's corner",
                          self.magnifier, (right - 3, top + 2))
        finally:
            self.desktop.end(solid)
        self.case("sharing ends while the program runs: one box, one line, and on with X",
                  self.sharing_ends, program, app, err)
        self.desktop.end(program)

    def sharing_ends(self, program, app, err):
        # The portal going away takes its sessions with it, as stopping the
        # sharing in the desktop's own menu does.
        self.desktop.end_started("/usr/libexec/xdg-desktop-portal")
        self.one_box_then_x11(program, app, ("Screen sharing has ended.",
                                             "Only windows of X11 programs can be sampled now."))
        err.flush()
        err.seek(0)
        self.one_line([line for line in err.read().splitlines() if line.startswith(ENDED_LINE)])
    def refused(self):
        program, err = self.start_program("cancel")
        self.case("a refused portal: one box, and the program goes on after it", self.refusal,
                  program, ui.find_application)
        err.flush()
        err.seek(0)
        lines = [line for line in err.read().splitlines() if line.startswith(REFUSAL_LINE)]
        self.case("a refused portal: exactly one line on stderr", self.one_line, lines)
        self.desktop.end(program)

    def view_only(self):
        """Shared without remote interaction: the streams serve, only the jump cannot."""
        program, err = self.start_program("view-only")
        app = poll("the program's window on the accessibility bus", ui.find_application, self.timeout)

        def box_texts():
            return [ui.text_of(n) for b in self.boxes(app) for n in walk(b)]

        def window_without_box():
            # A box at start comes before the main window, which waits for it.
            if self.boxes(app):
                return Miss(f"a box: {box_texts()}")
            return ui.TivorelWindow(app)

        def follows_without_box(point):
            self.window = poll("the program's main window and no box", window_without_box, self.timeout)
            self.readouts_follow(point)
            if self.boxes(app):
                raise Failure(f"a box: {box_texts()}")
        self.case("view-only: readouts follow the pointer over the bare desktop (Wayland), no box",
                  follows_without_box, (600, 500))
        self.case("view-only: the jump says once that moving the pointer was not allowed; it stays",
                  self.jump_not_moved, program, app, err, (550, 500), NOT_ALLOWED_LINE,
                  ("The pointer cannot be moved: ", "not allowed in the screen sharing dialog"))
        self.desktop.end(program)

    def refused_jump(self):
        """Sharing refused: X reaches only XWayland's pointer, and the jump says so."""
        program, err = self.start_program("cancel")
        app = poll("the refused program on the accessibility bus", ui.find_application, self.timeout)
        self.case("a refused portal: the refusal's box comes first", self.one_box_then_x11, program, app,
                  REFUSAL_SAID)
        self.window = ui.TivorelWindow(app)
        # Over the program's own window, where X's pointer is the real one.
        x, y, _, _ = ui.extents(self.window.window)
        self.case("X11 only: the jump says once that it cannot move the pointer; no readout shows it moved",
                  self.jump_not_moved, program, app, err, (x + 50, y + 143), X11_ONLY_LINE,
                  ("The pointer cannot be moved: ", "without screen sharing"))
        self.desktop.end(program)

    def primary_right(self):
        """Two monitors, the right one primary: the left one lies at negative x."""
        left = self.pointer
        right = MutterPointer(self.mutter_pointer, self.timeout, connector="Meta-1", wait=False)
        try:
            self.until_both_drawn(left, right)
            self.warp((320, 240))
            program, _ = self.start_program("accept")
            app = poll("the program's window on the accessibility bus", ui.find_application,
                       self.timeout)
            self.window = ui.TivorelWindow(app)
            x, y, w, h = ui.extents(self.window.window)
            print(f"# the program's window at {x},{y} {w}x{h}", flush=True)
            if x < SIDE_BY_SIDE[0]:
                raise Failure(f"the program's window is not on the primary monitor: at {x},{y}")
            self.shift = (-SIDE_BY_SIDE[0], 0)
            self.case("on the left of the primary: readouts at negative x", self.readouts_follow,
                      (100, 200))
            self.case("a jump onto the left of the primary", self.jump, 2, (-600, 40), (100, 60))
            self.pointer, self.shift = right, (0, 0)
            # Clear of the program's window, on the primary's left or right half.
            left_half = x - SIDE_BY_SIDE[0] < SIDE_BY_SIDE[0] // 2
            spot = (SIDE_BY_SIDE[0] - 20, SIDE_BY_SIDE[1] - 20) if left_half else (20, SIDE_BY_SIDE[1] - 20)
            self.case("on the primary: readouts from its corner", self.readouts_follow, spot)
            self.pointer = left
            self.desktop.end(program)
        finally:
            right.close()

    def until_both_drawn(self, left, right):
        """Makes the right monitor primary, and has mutter draw both monitors
        until each helper's stream has its first frame. On a busy machine a
        stream of two monitors' desktop has been seen to miss the one frame drawn
        at its start, and nothing else draws there; every new configuration of
        the monitors draws them all again."""
        deadline = time.monotonic() + self.timeout
        primary = "Meta-1"
        while True:
            self.desktop.make_primary(primary)
            waiting = [p for p in (left, right) if not p.ready_within(3)]
            if not waiting and primary == "Meta-1":
                return
            if time.monotonic() >= deadline:
                raise Failure(f"{len(waiting)} of mutter_pointer's streams got no frame "
                              f"within {self.timeout:g} s")
            primary = "Meta-0" if primary == "Meta-1" else "Meta-1"

    def on_desktop(self, session, sizes=("1024x768",)):
        """Runs session on a desktop of its own, with mutter_pointer on it: what
        one program's portal session leaves behind cannot reach the next."""
        self.desktop = Desktop(sizes)
        try:
            one = len(sizes) == 1
            self.pointer = MutterPointer(self.mutter_pointer, self.timeout, wait=one)
            try:
                # A fresh mutter has no cursor on its monitor until it first moves.
                if one:
                    self.warp((512, 384))
                session()
            finally:
                self.pointer.close()
        finally:
            self.desktop.stop()

    def session(self, name):
        """One session's cases; the last line counts them."""
        try:
            self.mutter_pointer = self.args.mutter_pointer
            if name == "primary-right":
                self.on_desktop(self.primary_right, (f"{SIDE_BY_SIDE[0]}x{SIDE_BY_SIDE[1]}",) * 2)
            elif name in FAULT_SESSIONS:
                self.on_desktop(lambda: self.fault(name))
            else:
                self.on_desktop({"granted": self.granted, "refused": self.refused, "view-only": self.view_only,
                                 "refused-jump": self.refused_jump}[name])
        except Exception:
            print(f"FAIL the {name} session: {traceback.format_exc()}", flush=True)
            self.failed += 1
        print(f"{self.passed} passed, {self.failed} failed", flush=True)


def run_sessions(args):
    """Each session in a process of its own: libatspi stays on the first
    accessibility bus it met, and every session has a desktop, and a bus, of its own."""
    scratch = tempfile.mkdtemp(prefix="tivorel-e2e-")
    passed = failed = 0
    try:
        helper = args.mutter_pointer or build_mutter_pointer(scratch)
        for name in args.sessions:
            child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--session", name,
                                      "--mutter-pointer", helper, "--tivorel", args.tivorel,
                                      "--timeout", str(args.timeout)],
                                     stdout=subprocess.PIPE, text=True)
            last = ""
            for line in child.stdout:
                last = line
                if not re.match(r"\d+ passed, \d+ failed$", line.strip()):
                    print(line, end="", flush=True)
            child.wait()
            counts = re.match(r"(\d+) passed, (\d+) failed$", last.strip())
            if counts:
                passed += int(counts[1])
                failed += int(counts[2])
            if not counts or child.returncode not in (0, 1):
                print(f"FAIL the {name} session ended with {child.returncode} before counting")
                failed += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{passed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 and passed else 1


def session_list(text):
    names = tuple(name for name in text.split(",") if name)
    unknown = [name for name in names if name not in SESSIONS + FAULT_SESSIONS]
    if unknown or not names:
        raise argparse.ArgumentTypeError(f"unknown sessions {unknown}; known: "
                                         + ",".join(SESSIONS + FAULT_SESSIONS))
    return names


def running(pid):
    """Whether pid runs (a zombie no longer does)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def walk(node):
    yield node
    for child in ui.children(node):
        yield from walk(child)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tivorel", default=os.path.join(ROOT, "build", "release", "ui", "tivorel"))
    parser.add_argument("--mutter-pointer")
    parser.add_argument("--session", choices=SESSIONS + FAULT_SESSIONS, help=argparse.SUPPRESS)
    parser.add_argument("--sessions", type=session_list, default=SESSIONS,
                        help="comma-separated sessions to run (default: " + ",".join(SESSIONS) +
                             "; the fault sessions: " + ",".join(FAULT_SESSIONS) + ")")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="bound of each wait (default 60 s: mutter renders in software)")
    args = parser.parse_args()
    if args.session:
        run = Run(args)
        run.session(args.session)
        return 0 if run.failed == 0 else 1
    return run_sessions(args)


if __name__ == "__main__":
    sys.exit(main())
