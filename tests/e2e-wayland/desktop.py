"""A test desktop of tools/wayland-desktop.sh for one run, and the processes
started in it, all ended by pid."""
import os
import shlex
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DESKTOP_SCRIPT = os.path.join(ROOT, "tools", "wayland-desktop.sh")


class Desktop:
    def __init__(self, size="1024x768"):
        out = subprocess.run([DESKTOP_SCRIPT, "start", "--size", size], stdout=subprocess.PIPE,
                             text=True, check=True).stdout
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
                    os.path.join(HERE, "mutter_pointer.c")] + flags, check=True)
    return binary
