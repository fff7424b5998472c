#!/usr/bin/python3
"""Presses the first button of the program's box, over AT-SPI.

    close_box.py [--timeout SECONDS]

Waits for the Tivorel application on the accessibility bus and for a dialog or
alert of it; exits 0 once the button was pressed and the box has gone, 1 when
none came within the timeout. The program must run with Qt's accessibility on
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tivorel_atspi as ui  # noqa: E402


def walk(node):
    yield node
    for child in ui.children(node):
        yield from walk(child)


def boxes(app):
    return [w for w in ui.children(app) if ui.role(w) in ("dialog", "alert")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout
    pressed = False
    while time.monotonic() < deadline:
        try:
            app = ui.find_application()
            found = boxes(app) if app else []
            if pressed and not found:
                return 0
            if found and not pressed:
                buttons = [n for n in walk(found[0]) if ui.role(n) == "push button"]
                if buttons:
                    buttons[0].do_action(0)
                    pressed = True
        except Exception:  # the window is still coming up
            pass
        time.sleep(0.25)
    print("close_box.py: no box of Tivorel's was closed within the timeout", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
