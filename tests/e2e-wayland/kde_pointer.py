#!/usr/bin/python3
"""KWin's pointer through the KDE portal, for trying Tivorel on tools/kde-desktop.sh.

    kde_pointer.py follow --reader STREAM_CURSOR
    kde_pointer.py jump --reader STREAM_CURSOR --tivorel PROGRAM

Both make a remote-desktop session of their own (pointer and keyboard, every
monitor, cursor as metadata; KDE's portal asks nothing) and read its first
stream with stream_cursor, which reports the pointer from the stream's cursor
metadata as it comes, picture or not.

follow: moves the pointer through the portal and waits for the stream to
report each point. jump: starts the program, types a jump's origin and offsets
into its edits over AT-SPI, presses Return through the portal's keyboard and
waits for the stream to report the pointer at origin + offsets. Both print what
they saw, also whether any picture came and what the program's readouts said,
and exit 0 when the pointer was where it should be, 1 otherwise.

Runs with the system python3 (gi), in the environment of the desktop.
"""
import argparse
import os
import queue
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib

from portal_remote_desktop import PORTAL, PORTAL_PATH, REMOTE_DESKTOP, SCREEN_CAST, Portal

DEVICES_KEYBOARD_AND_POINTER = 3
SOURCE_MONITOR = 1
CURSOR_METADATA = 4
RETURN = 0xff0d
A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}


class Session:
    """A granted remote-desktop session with a reader on its first stream."""

    def __init__(self, reader, timeout):
        self.portal = Portal(timeout)
        p = self.portal
        response, results, _ = p.request(REMOTE_DESKTOP, "CreateSession", (),
                                         {"session_handle_token": GLib.Variant("s", p.token())}, "(a{sv})")
        if response != 0:
            raise RuntimeError(f"CreateSession answered {response}")
        self.handle = results["session_handle"]
        p.request(REMOTE_DESKTOP, "SelectDevices", (self.handle,),
                  {"types": GLib.Variant("u", DEVICES_KEYBOARD_AND_POINTER)}, "(oa{sv})")
        p.request(SCREEN_CAST, "SelectSources", (self.handle,),
                  {"types": GLib.Variant("u", SOURCE_MONITOR), "multiple": GLib.Variant("b", True),
                   "cursor_mode": GLib.Variant("u", CURSOR_METADATA)}, "(oa{sv})")
        response, results, elapsed = p.request(REMOTE_DESKTOP, "Start", (self.handle, ""), {}, "(osa{sv})")
        print(f"Start {elapsed:.2f}s response={response} results={results}", flush=True)
        if response != 0 or not results.get("streams") or not results.get("devices"):
            raise RuntimeError("the portal did not grant a stream and devices")
        self.nodes = [node for node, _ in results["streams"]]
        fd = p.open_pipewire_remote(self.handle)
        self.reader = subprocess.Popen([reader, "--fd", str(fd), "--node", str(self.nodes[0]), "--timeout", "600"],
                                       pass_fds=(fd,), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        os.close(fd)
        self.lines = queue.Queue()
        self.pictures = 0
        self.cursor = None
        self.format = None
        threading.Thread(target=self._read, daemon=True).start()
        # A move before the stream runs is reported to nobody.
        deadline = time.monotonic() + timeout
        while self.format is None and time.monotonic() < deadline:
            self.drain()
            time.sleep(0.05)
        if self.format is None:
            raise RuntimeError(f"the stream agreed no format within {timeout:g} s")

    def _read(self):
        for line in self.reader.stdout:
            self.lines.put(line.strip())

    def drain(self):
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return
            if line.startswith("picture"):
                self.pictures += 1
            elif line.startswith("format"):
                self.format = line.split(" ", 1)[1]
            elif line.startswith("cursor"):
                self.cursor = line.split(" ", 1)[1]

    def wait_cursor(self, want, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.drain()
            if self.cursor == want:
                return True
            time.sleep(0.05)
        return False

    def call(self, method, signature, args):
        self.portal.bus.call_sync(PORTAL, PORTAL_PATH, REMOTE_DESKTOP, method,
                                  GLib.Variant(signature, (self.handle, {}) + args), None,
                                  Gio.DBusCallFlags.NONE, -1, None)

    def move(self, x, y):
        self.call("NotifyPointerMotionAbsolute", "(oa{sv}udd)", (self.nodes[0], float(x), float(y)))

    def key(self, keysym):
        for state in (1, 0):
            self.call("NotifyKeyboardKeysym", "(oa{sv}iu)", (keysym, state))

    def close(self):
        self.drain()
        print(f"pictures seen on the stream: {self.pictures}", flush=True)
        self.reader.stdin.close()
        self.reader.wait(timeout=10)


def follow(session, timeout):
    ok = True
    for x, y in ((123, 456), (700, 100)):
        started = time.monotonic()
        session.move(x, y)
        seen = session.wait_cursor(f"{x} {y}", timeout)
        print(f"NotifyPointerMotionAbsolute {x} {y}: stream cursor {session.cursor} "
              f"after {time.monotonic() - started:.2f}s", flush=True)
        ok = ok and seen
    return ok


def jump(session, program, timeout):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import tivorel_atspi as ui

    err = open(os.path.join(os.environ.get("TIVOREL_WAYLAND_DIR", "/tmp"), "tivorel.err"), "w+")
    tivorel = subprocess.Popen([program], env=dict(os.environ, **A11Y_ENV), stdout=subprocess.DEVNULL, stderr=err)
    try:
        deadline = time.monotonic() + timeout
        window = None
        while window is None and time.monotonic() < deadline:
            try:
                app = ui.find_application()
                window = ui.TivorelWindow(app) if app else None
            except (RuntimeError, GLib.Error):
                window = None
            if window is None:
                time.sleep(0.25)
        if window is None:
            print("the program's window never came on the accessibility bus", flush=True)
            return False
        session.move(600, 500)
        session.wait_cursor("600 500", timeout)
        time.sleep(1)
        print(f"the program's readouts with the pointer at 600 500: {window.readouts()}", flush=True)
        origin, offsets = (100, 50), (150, 200)
        edits = window.edits()
        for edit, text in zip(edits, (*map(str, origin), *map(str, offsets))):
            ui.set_text(edit, text)
        if not ui.grab_focus(edits[2]):
            print("the jump's edit did not take the focus", flush=True)
            return False
        want = f"{origin[0] + offsets[0]} {origin[1] + offsets[1]}"
        # The first key of a fresh virtual keyboard may be lost while Xwayland
        # takes its keymap; a second jump to the same place is harmless.
        for _ in range(3):
            session.key(RETURN)
            if session.wait_cursor(want, 5):
                break
        print(f"after Return: stream cursor {session.cursor}, readouts {window.readouts()}, "
              f"relative {window.relative_readout()}", flush=True)
        return session.cursor == want
    finally:
        tivorel.terminate()
        tivorel.wait(timeout=15)
        err.seek(0)
        for line in err.read().splitlines():
            print(f"program stderr: {line}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=("follow", "jump"))
    parser.add_argument("--reader", required=True, help="a built stream_cursor")
    parser.add_argument("--tivorel", help="the program, for jump")
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()
    if args.mode == "jump" and not args.tivorel:
        parser.error("jump needs --tivorel")
    session = Session(args.reader, args.timeout)
    try:
        ok = follow(session, args.timeout) if args.mode == "follow" else jump(session, args.tivorel, args.timeout)
    finally:
        session.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
