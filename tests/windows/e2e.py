#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine, on the X display of the
caller (a private Xvfb from tools/xvfb-run-test.sh) with openbox managing the
windows. The test plays the user through X: it paints the desktop, moves the
pointer, clicks and types with xdotool, and reads the screen back.

    e2e.py CASE PROGRAM.exe

CASE is one of: magnifier, jump, highdpi. Every wait has a bound and ends with a
message saying what did not happen; the exit status is 0 only when every check
of the case held.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

from winetest import Failure, WinePrefix, build_folder, wait_for
# ImageMagick's tools by their full names: another "convert" or "import" may come
# first on PATH.
IMPORT = "/usr/bin/import" if os.path.exists("/usr/bin/import") else "import"
DISPLAY_IMAGE = "/usr/bin/display" if os.path.exists("/usr/bin/display") else "display"

# The main window at 96 dpi: Image1 sits at (2, 2) in Panel1 at (111, 14).
CLIENT_SIZE = (314, 220)
IMAGE_ORIGIN = (113, 16)
# The magnifier's frame; its numbers, and the ring's squares in ring(), are
# those of core/include/core/MagnifierGeometry.h, which this script cannot include.
FRAME_SIZE = (190, 130)
# Field centres, in the client area: the group box's place plus the field's.
EDIT1 = (8 + 26 + 31, 65 + 16 + 10)


def run(*command, timeout=30, check=True):
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{command[0]} did not finish within {timeout} s")
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def pattern(x, y):
    """Every screen pixel distinct, and telling where it is."""
    return (x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8))


def paint_root(width, height, directory):
    path = os.path.join(directory, "pattern.ppm")
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (width, height))
        out.write(bytes(v for y in range(height) for x in range(width) for v in pattern(x, y)))
    # display sets the root window's background and returns.
    run(DISPLAY_IMAGE, "-window", "root", path, check=False)


def screenshot(x, y, width, height):
    """The screen's pixels in the rectangle, as a row-major list of (r, g, b)."""
    data = subprocess.run([IMPORT, "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "ppm:-"],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not match:
        raise Failure("import gave no screenshot")
    pixels = data[match.end():]
    return [tuple(pixels[i:i + 3]) for i in range(0, 3 * width * height, 3)]


def ring(fx, fy):
    """The centre ring's colour at a frame pixel, or None outside the ring."""
    def on_square(left, top, right, bottom):
        return ((fx in (left, right) and top <= fy <= bottom) or (fy in (top, bottom) and left <= fx <= right))
    if on_square(87, 57, 102, 72) or on_square(89, 59, 100, 70):
        return (0, 0, 0)
    if on_square(88, 58, 101, 71):
        return (255, 255, 255)
    return None


def expected_magnifier(pointer, scale):
    """The 10x enlargement of the 19 x 13 pixels around pointer, with the ring,
    as the screen shows it at scale screen pixels per frame pixel."""
    width, height = FRAME_SIZE[0] * scale, FRAME_SIZE[1] * scale
    pixels = []
    for y in range(height):
        for x in range(width):
            fx, fy = x // scale, y // scale
            colour = ring(fx, fy)
            if colour is None:
                colour = pattern(pointer[0] - 9 + fx // 10, pointer[1] - 6 + fy // 10)
            pixels.append(colour)
    return pixels


class Session:
    """Wine and openbox on the caller's display, with the program running."""

    def __init__(self, program, dpi):
        self.program = program
        self.wine = WinePrefix(os.path.join(build_folder(program), "wine-prefix"))
        self.env = self.wine.env
        self.shell = self.wine.shell
        self.processes = []
        self.directory = tempfile.mkdtemp(prefix="tivorel-e2e.")
        self.log = os.path.join(self.directory, "program.log")
        self.shell("wine_prefix_ready && wine_server_stop", timeout=300)
        # The system DPI: written while no session runs, read when one starts.
        self.shell(f"wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d {dpi} /f "
                   "</dev/null >/dev/null 2>&1 && \"$WINESERVER\" -k", timeout=120)
        self.scale = dpi // 96

    def start(self):
        openbox = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(openbox)
        wait_for("openbox managing the display",
                 lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), 20)
        self.shell("wine_server_start", timeout=120)
        with open(self.log, "wb") as log:
            self.processes.append(subprocess.Popen(["wine", self.program], stdin=subprocess.DEVNULL, stdout=log,
                                                   stderr=log, env=self.env))
        self.window = wait_for("the window titled Tivorel", lambda: self.windows_titled("Tivorel"), 90)[0]
        self.origin, self.size = self.client_area(self.window)

    @staticmethod
    def windows_titled(title):
        return run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False).split()

    @staticmethod
    def client_area(window):
        info = run("xwininfo", "-id", window)
        number = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return ((number("Absolute upper-left X"), number("Absolute upper-left Y")),
                (number("Width"), number("Height")))

    def at(self, point):
        """A point of the client area (96-dpi units) on the screen."""
        return (self.origin[0] + point[0] * self.scale, self.origin[1] + point[1] * self.scale)

    def magnifier(self):
        x, y = self.at(IMAGE_ORIGIN)
        return screenshot(x, y, FRAME_SIZE[0] * self.scale, FRAME_SIZE[1] * self.scale)

    def stop(self):
        try:
            self.shell("wine_server_stop", timeout=60)
        except Failure as failure:
            print(failure, file=sys.stderr)
        for process in reversed(self.processes):
            process.kill()
            process.wait()
        if os.path.exists(self.log):
            output = open(self.log, errors="replace").read().strip()
            if output:
                print("program output:\n" + output)


def move_pointer(point):
    run("xdotool", "mousemove", str(point[0]), str(point[1]))


def pointer():
    out = run("xdotool", "getmouselocation", "--shell")
    values = dict(line.split("=") for line in out.split())
    return int(values["X"]), int(values["Y"])


def check_magnifier_shows(session, point, timeout=15):
    """Moves the pointer to point and waits for the magnifier to show it."""
    move_pointer(point)
    expected = expected_magnifier(point, session.scale)
    last = []

    def matches():
        last[:] = session.magnifier()
        return last == expected
    try:
        wait_for(f"the magnifier showing the pixels around {point}", matches, timeout)
    except Failure:
        wrong = [i for i, (a, b) in enumerate(zip(last, expected)) if a != b]
        width = FRAME_SIZE[0] * session.scale
        first = wrong[0] if wrong else 0
        raise Failure(f"the magnifier does not show the pixels around {point}: {len(wrong)} of {len(expected)} "
                      f"pixels differ, the first at ({first % width}, {first // width}): "
                      f"{last[first] if last else None} instead of {expected[first]}")


def case_magnifier(session):
    session.start()
    check_magnifier_shows(session, (700, 500))
    check_magnifier_shows(session, (613, 389))
    # Over the magnifier itself: noise, only black and white, about half each.
    move_pointer(session.at((IMAGE_ORIGIN[0] + 50, IMAGE_ORIGIN[1] + 40)))

    def noise():
        pixels = session.magnifier()
        white = pixels.count((255, 255, 255))
        black = pixels.count((0, 0, 0))
        return white + black == len(pixels) and min(white, black) > len(pixels) // 4
    wait_for("noise in the magnifier while the pointer is over it", noise, 15)
    # And off it again: the pointer leaving the image brings the enlargement back,
    # at once (a few ticks); the time it took is printed for the record.
    left = time.monotonic()
    check_magnifier_shows(session, (700, 500))
    print(f"enlarged view back {time.monotonic() - left:.2f} s after the pointer left the magnifier")


def press(*keys):
    """Keys to the focused window, as a keyboard sends them: "+Name" is the key of
    that name (a modifier as "shift+Tab"), anything else the characters it holds."""
    names = {"-": "minus"}
    sequence = []
    for key in keys:
        sequence += [key[1:]] if key.startswith("+") else [names.get(c, c) for c in key]
    run("xdotool", "key", "--clearmodifiers", "--delay", "30", *sequence)


def case_jump(session):
    session.start()
    # Click into Edit1 ("0"), then Tab through the fields: origin 100, 200 (the
    # letter is filtered out), offsets -30, 15; releasing Return in Edit4 jumps.
    x, y = session.at(EDIT1)
    run("xdotool", "mousemove", str(x), str(y), "click", "1")
    press("+End", "+BackSpace", "1x00", "+Tab", "+End", "+BackSpace", "200", "+Tab", "-30", "+Tab", "15", "+Return")
    wait_for("the pointer at (70, 215) after Return in Edit4", lambda: pointer() == (70, 215), 15)
    if len(session.windows_titled("Tivorel")) != 1:
        raise Failure("a valid jump opened a window")

    # "-305-" in Edit3 is no number: Return there opens the error box, and the
    # pointer stays where it is.
    press("+shift+Tab", "+End", "5-", "+Return")
    boxes = wait_for("an error box titled Tivorel",
                     lambda: [w for w in session.windows_titled("Tivorel") if w != session.window], 15)
    if pointer() != (70, 215):
        raise Failure(f"the failing jump moved the pointer to {pointer()}")
    # The ticks go on under the box: the magnifier follows the pointer.
    run("xdotool", "windowmove", boxes[0], "500", "100")
    check_magnifier_shows(session, (700, 500))
    # Return closes the box on its press. Its release lands in Edit3, which has the
    # focus again, but is no jump there: the press was not Edit3's.
    run("xdotool", "windowactivate", "--sync", boxes[0], check=False)
    press("+Return")
    wait_for("the error box closed by Return", lambda: boxes[0] not in session.windows_titled("Tivorel"), 15)
    time.sleep(1)
    if len(session.windows_titled("Tivorel")) != 1:
        raise Failure("releasing the Return that closed the box opened another one")


def case_highdpi(session):
    session.start()
    expected = (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    if session.size != expected:
        raise Failure(f"at 192 dpi the client area is {session.size[0]} x {session.size[1]}, "
                      f"not {expected[0]} x {expected[1]}")
    # Image1 stretches the 190 x 130 picture to its size: 20 x 20 per source pixel.
    check_magnifier_shows(session, (700, 500))


CASES = {"magnifier": (case_magnifier, 96), "jump": (case_jump, 96), "highdpi": (case_highdpi, 192)}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, dpi = CASES[sys.argv[1]]
    width, height = map(int, re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo")).groups())
    session = Session(sys.argv[2], dpi)
    try:
        paint_root(width, height, session.directory)
        case(session)
    except Failure as failure:
        print(f"FAILED: {sys.argv[1]}: {failure}")
        return 1
    finally:
        session.stop()
        if dpi != 96:
            session.shell("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 96 /f "
                          "</dev/null >/dev/null 2>&1 && \"$WINESERVER\" -k", timeout=120)
    print(f"passed: {sys.argv[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
