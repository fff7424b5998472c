"""Talks to mutter_pointer, the helper that owns a session of mutter's own
RemoteDesktop and ScreenCast API, and reads the frames it grabs."""
import os
import select
import subprocess


class MutterPointer:
    """One mutter_pointer process; its session lives as long as the process."""

    def __init__(self, binary, timeout=60.0, connector=None, wait=True):
        """With wait False, the caller calls wait_ready: mutter_pointer is ready
        at its stream's first frame, which only something drawn on the monitor
        after the stream started brings."""
        argv = [binary] + (["--connector", connector] if connector else [])
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.timeout = timeout
        if wait:
            self.wait_ready()

    def ready_within(self, seconds):
        """Whether the first frame has come, waiting at most seconds for it."""
        if getattr(self, "ready", None):
            return True
        readable, _, _ = select.select([self.process.stdout], [], [], seconds)
        if not readable:
            return False
        self.wait_ready()
        return True

    def wait_ready(self):
        try:
            self.ready = self._line(self.timeout)
        except RuntimeError:
            self.close()
            raise
        if not self.ready.startswith("ready"):
            self.close()
            raise RuntimeError(f"mutter_pointer did not get ready: {self.ready!r}")

    def _line(self, timeout):
        # A helper stuck in mutter's bus calls must fail the case, not hang the run.
        readable, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not readable:
            raise RuntimeError(f"mutter_pointer gave no answer within {timeout:g} s")
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("mutter_pointer ended")
        return line.strip()

    def ask(self, command, timeout=30.0):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self._line(timeout)

    def _expect_ok(self, command):
        reply = self.ask(command)
        if not reply.startswith("ok"):
            raise RuntimeError(f"mutter_pointer {command}: {reply}")
        return reply

    def warp(self, x, y):
        self._expect_ok(f"warp {x} {y}")

    def where(self):
        """The pointer as mutter's stream reports it, or None while it is not on the monitor."""
        reply = self.ask("where")
        if reply == "none":
            return None
        x, y = reply.split()
        return int(x), int(y)

    def key(self, keysym):
        self._expect_ok(f"key {keysym:#x}")

    def grab(self, path):
        self._expect_ok(f"grab {path}")
        return read_ppm(path)

    def close(self):
        if self.process.poll() is None:
            try:
                self.ask("quit", timeout=10)
            except (RuntimeError, OSError, ValueError):
                pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Frame:
    """An RGB picture: pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # mutter_pointer writes "P6\nW H\n255\n" with no comments.
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        raise RuntimeError(f"{path} is not the binary PPM mutter_pointer writes")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[len(data) - width * height * 3:]
    os.unlink(path)
    return Frame(width, height, pixels)
