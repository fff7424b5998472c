"""A test desktop of tools/wayland-desktop.sh for one run, and the processes
started in it, all ended by pid."""
import os
import shlex
import signal
import subprocess
import tempfile
import time

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DESKTOP_SCRIPT = os.path.join(ROOT, "tools", "wayland-desktop.sh")


class Desktop:
    def __init__(self, sizes=("1024x768",)):
        """One monitor per size, left to right: Meta-0, Meta-1, ..."""
        argv = [DESKTOP_SCRIPT, "start"]
        for size in sizes:
            argv += ["--size", size]
        out = subprocess.run(argv, stdout=subprocess.PIPE, text=True, check=True).stdout
        self.env = dict(os.environ)
        for line in out.splitlines():
            words = shlex.split(line)
            if len(words) == 2 and words[0] == "export" and "=" in words[1]:
                name, value = words[1].split("=", 1)
                self.env[name] = value
        self.dir = self.env["TIVOREL_WAYLAND_DIR"]
        # The AT-SPI client in this process must reach this desktop's bus, and
        # only it: nothing of the caller's desktop may leak in.
        for name in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY",
                     "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
            os.environ[name] = self.env[name]
        self.processes = []
        self.scratch = tempfile.mkdtemp(prefix="e2e-", dir=self.dir)

    def spawn(self, argv, extra_env=None, **kwargs):
        env = dict(self.env)
        env.update(extra_env or {})
        process = subprocess.Popen(argv, env=env, **kwargs)
        self.processes.append(process)
        return process

    def end(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def end_started(self, program, sig=signal.SIGTERM):
        """Ends the desktop's own process that runs program, by its pid; returns the pid."""
        with open(os.path.join(self.dir, "pids")) as pids:
            for pid in map(int, pids.read().split()):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                        if cmdline.read().split(b"\0")[0].decode() == program:
                            os.kill(pid, sig)
                            return pid
                except (OSError, ProcessLookupError):
                    continue
        raise RuntimeError(f"no {program} of this desktop is running")

    def make_primary(self, connector, timeout=60.0):
        """Makes the monitor on connector the primary one, leaving every monitor
        where it is, through mutter's display configuration as GNOME's settings do."""
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def state():
            return bus.call_sync("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                 "org.gnome.Mutter.DisplayConfig", "GetCurrentState", None, None,
                                 Gio.DBusCallFlags.NONE, 10000, None).unpack()
        serial, monitors, logical, _ = state()
        modes = {spec[0]: next(m[0] for m in modes if m[6].get("is-current"))
                 for spec, modes, _ in monitors}
        config = [(x, y, scale, transform, specs[0][0] == connector,
                   [(spec[0], modes[spec[0]], {}) for spec in specs])
                  for x, y, scale, transform, _, specs, _ in logical]
        # 1: for this run only, without the confirmation GNOME's settings ask for.
        bus.call_sync("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                      "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig",
                      GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, config, {})), None,
                      Gio.DBusCallFlags.NONE, 10000, None)
        deadline = time.monotonic() + timeout
        while not any(primary and specs[0][0] == connector for *_, primary, specs, _ in state()[2]):
            if time.monotonic() >= deadline:
                raise RuntimeError(f"{connector} did not become the primary monitor in {timeout:g} s")
            time.sleep(0.25)

    def stop(self):
        for process in reversed(self.processes):
            self.end(process)
        subprocess.run([DESKTOP_SCRIPT, "stop", self.dir], check=False)


def build_mutter_pointer(folder):
    """Compiles the helper into folder when no build of it is given."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libpipewire-0.3", "gio-2.0"],
                           stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    binary = os.path.join(folder, "mutter_pointer")
    subprocess.run(["cc", "-O2", "-Wall", "-Wno-unused-parameter", "-o", binary,
                    os.path.join(HERE, "mutter_pointer.c"), os.path.join(HERE, "screen_stream.c")] + flags,
                   check=True)
    return binary
