"""What the Windows tier's scripts share: failures that say what did not happen,
bounded waits, and a Wine prefix of the build folder to run commands in."""

import ctypes
import os
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_ENV = os.path.join(ROOT, "tools", "wine-env.sh")


class Failure(Exception):
    pass


def wait_for(what, condition, timeout, step=0.1):
    """Polls condition until it gives something true; Failure after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {timeout} s")
        time.sleep(step)


def build_folder(program):
    """The build folder (the one with CMakeCache.txt) that holds program."""
    folder = os.path.dirname(os.path.abspath(program))
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        if folder == "/":
            raise Failure(f"{program} is not inside a build folder")
        folder = os.path.dirname(folder)
    return folder


ADDR_NO_RANDOMIZE = 0x0040000


def fixed_layout():
    """Address-space randomisation off for every program started from here on, as
    wine_fixed_layout in tools/wine-env.sh does for scripts (why: there)."""
    libc = ctypes.CDLL(None, use_errno=True)
    personality = libc.personality(0xFFFFFFFF)
    if personality != -1 and not personality & ADDR_NO_RANDOMIZE:
        libc.personality(personality | ADDR_NO_RANDOMIZE)


class WinePrefix:
    """The environment of tools/wine-env.sh for a prefix, and shell commands run in it
    with that file's functions (wine_prefix_ready, wine_server_start, ...)."""

    def __init__(self, prefix):
        fixed_layout()
        self.prefix = prefix
        script = f'. "{WINE_ENV}" && wine_env "{prefix}" && env -0'
        out = subprocess.run(["bash", "-c", script], capture_output=True, check=True).stdout
        self.env = dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)

    def shell(self, commands, timeout):
        script = f'. "{WINE_ENV}" && wine_env "{self.prefix}" && {commands}'
        try:
            done = subprocess.run(["bash", "-c", script], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=timeout, env=self.env)
        except subprocess.TimeoutExpired:
            raise Failure(f"Wine set-up did not finish within {timeout} s: {commands}")
        if done.returncode != 0:
            raise Failure(f"Wine set-up failed: {commands}: {done.stderr.decode(errors='replace')}")
