#!/usr/bin/env python3
"""Tests of the Windows packages.

    packages.py msi INSTALLER.msi PROGRAM.exe VERSION
    packages.py zip ARCHIVE.zip PROGRAM.exe

msi: under Wine, in the Wine prefix of the build folder that holds PROGRAM.exe
(or $TIVOREL_WINEPREFIX), on the X display of the caller (a private Xvfb from
tools/xvfb-run-test.sh). A quiet install puts the program, its licence and a
Start-menu shortcut into the user's profile and registers the product with its
name, version and icon; the shortcut starts the installed program, whose window
appears and closes when asked; a quiet uninstall then leaves nothing of it.
Nothing else may use the prefix meanwhile.

zip: the portable archive holds exactly the program, the licence and the readme.

Every wait has a bound and ends with a message saying what did not happen; the
exit status is 0 only when every check held.
"""

import os
import subprocess
import sys
import tempfile
import zipfile

from winetest import ROOT, Failure, WinePrefix, build_folder, wait_for

UNINSTALL_KEYS = ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                  "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
PRODUCTS_KEY = "HKCU\\Software\\Microsoft\\Installer\\Products"
OWN_KEY = "HKCU\\Software\\Tivorel"


def command(args, timeout, **options):
    """subprocess.run with stdin closed and output captured unless redirected; a
    command still running after timeout seconds is a Failure."""
    options.setdefault("capture_output", "stdout" not in options)
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not finish within {timeout} s")


def same_bytes(path, reference):
    with open(path, "rb") as a, open(reference, "rb") as b:
        return a.read() == b.read()


class Wine(WinePrefix):
    """Runs Wine in the build's prefix, in a session bound to the caller's display."""

    def __init__(self, program):
        super().__init__(os.environ.get("TIVOREL_WINEPREFIX") or os.path.join(build_folder(program), "wine-prefix"))
        # Installing a shortcut would otherwise also put a menu entry into the
        # desktop of whoever runs the tests, outside the prefix.
        self.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        self.shell("wine_prefix_ready && wine_server_stop && wine_server_start", timeout=600)

    def run(self, *args, timeout=120, check=True):
        """A Windows program's exit code and standard output."""
        done = command(["wine", *args], timeout, env=self.env)
        out = done.stdout.decode(errors="replace")
        if check and done.returncode != 0:
            raise Failure(f"wine {' '.join(args)} failed ({done.returncode}): "
                          f"{out}{done.stderr.decode(errors='replace')}")
        return done.returncode, out

    def folder(self, variable):
        """The Windows and the Unix path of a folder named by an environment variable."""
        windows = self.run("cmd", "/c", f"echo %{variable}%")[1].strip()
        unix = self.run("winepath", "-u", windows)[1].strip()
        if not windows or not unix.startswith("/"):
            raise Failure(f"no folder for %{variable}%: '{windows}', '{unix}'")
        return windows, os.path.realpath(unix)

    def registry(self, key):
        """{subkey: {value name: data}} of key and all below it; {} when there is no key."""
        status, out = self.run("reg", "query", key, "/s", check=False)
        keys = {}
        if status != 0:
            return keys
        values = None
        for line in out.splitlines():
            if line.startswith("HKEY_"):
                values = keys.setdefault(line.strip(), {})
            elif line.strip() and values is not None:
                # "    name    REG_TYPE    data": names and data may hold single spaces.
                parts = line.strip().split("    ", 2)
                if len(parts) >= 2 and parts[1].startswith("REG_"):
                    values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return keys

    def stop(self):
        try:
            self.shell("wine_server_stop", timeout=60)
        except Failure as failure:
            print(failure, file=sys.stderr)


def windows_titled(title):
    done = command(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], 30)
    return done.stdout.decode().split()


def window_pid(window):
    done = command(["xdotool", "getwindowpid", window], 30)
    return int(done.stdout) if done.returncode == 0 else None


def process_command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return None


def registrations(wine):
    """What the installer registered for the product: its entry in Apps & features
    and its published icon, as (uninstall entries, product icons)."""
    entries = [values for key in UNINSTALL_KEYS for values in wine.registry(key).values()
               if values.get("DisplayName") == "Tivorel"]
    icons = [values.get("ProductIcon", "") for values in wine.registry(PRODUCTS_KEY).values()
             if values.get("ProductName") == "Tivorel"]
    return entries, icons


def check_msi(msi, program, version):
    wine = Wine(program)
    installed = False
    log = tempfile.NamedTemporaryFile(prefix="tivorel-msi.", suffix=".log", delete=False).name
    try:
        local_windows, local = wine.folder("LOCALAPPDATA")
        roaming_windows, roaming = wine.folder("APPDATA")
        programs = os.path.join(local, "Programs")
        install_dir = os.path.join(programs, "Tivorel")
        menu = "Microsoft\\Windows\\Start Menu\\Programs\\Tivorel.lnk"
        shortcut = os.path.join(roaming, *menu.split("\\"))
        shortcut_windows = roaming_windows + "\\" + menu
        # A run that was cut short may have left an installation behind; a build
        # of the same version replaces it, so the checks below still hold.
        if os.path.exists(install_dir) or os.path.exists(shortcut):
            print(f"note: {install_dir} or the shortcut is left from an earlier run")
        programs_existed = os.path.isdir(programs)

        installed = True
        wine.run("msiexec", "/i", msi, "/qn", timeout=300)
        expected = [os.path.join(install_dir, "tivorel.exe"), os.path.join(install_dir, "LICENSE.txt"), shortcut]
        wait_for(f"the installed files ({', '.join(expected)})",
                 lambda: all(os.path.isfile(path) for path in expected), 60)
        if not same_bytes(expected[0], program):
            raise Failure(f"the installed {expected[0]} is not the program built as {program}")

        entries, icons = registrations(wine)
        if len(entries) != 1 or entries[0].get("DisplayVersion") != version:
            raise Failure(f"Apps & features should list Tivorel {version} once, has {entries}")
        if len(icons) != 1 or not icons[0].lower().endswith(".ico"):
            raise Failure(f"the product should have its icon published once, has {icons}")
        icon = wine.run("winepath", "-u", icons[0])[1].strip()
        if not os.path.isfile(icon):
            raise Failure(f"the product icon {icons[0]} is not there")

        # The Start-menu entry is what a user starts it with: it must reach the
        # installed program.
        with open(log, "wb") as out:
            started = command(["wine", "start", shortcut_windows], 120, stdout=out, stderr=out, env=wine.env)
        if started.returncode != 0:
            raise Failure(f"starting the shortcut {shortcut_windows} failed ({started.returncode})")
        window = wait_for("the window titled Tivorel, started from the Start-menu shortcut",
                          lambda: windows_titled("Tivorel"), 120)[0]
        pid = window_pid(window)
        command_line = process_command_line(pid) if pid else None
        if command_line is not None and "\\programs\\tivorel\\tivorel.exe" not in command_line.lower():
            raise Failure(f"the shortcut started '{command_line}', not the installed program")
        # Ended as a user would end it: a close request, which it must obey.
        wine.run("taskkill", "/im", "tivorel.exe")
        wait_for("the window closed after taskkill sent it a close request", lambda: not windows_titled("Tivorel"),
                 60)
        if pid:
            wait_for(f"the program (pid {pid}) ended after its window closed",
                     lambda: process_command_line(pid) is None, 60)

        wine.run("msiexec", "/x", msi, "/qn", timeout=300)
        installed = False
        leftovers = [install_dir, shortcut, icon] + ([] if programs_existed else [programs])

        def nothing_left():
            return not any(os.path.exists(path) for path in leftovers)
        try:
            wait_for("the uninstall removing every file and folder", nothing_left, 60)
        except Failure:
            raise Failure("the uninstall left " + ", ".join(path for path in leftovers if os.path.exists(path)))
        if wine.registry(OWN_KEY):
            raise Failure(f"the uninstall left the registry key {OWN_KEY}")
        entries, icons = registrations(wine)
        if entries or icons:
            raise Failure(f"the uninstall left the product registered: {entries} {icons}")
    finally:
        # A failure halfway must not leave the program installed in the prefix the
        # other tests use.
        if installed:
            try:
                wine.run("taskkill", "/f", "/im", "tivorel.exe", check=False)
                wine.run("msiexec", "/x", msi, "/qn", timeout=300, check=False)
            except Failure as failure:
                print(f"cleaning up: {failure}", file=sys.stderr)
        wine.stop()
        output = open(log, errors="replace").read().strip()
        os.unlink(log)
        if output:
            print("program output:\n" + output)


def check_zip(archive, program):
    with zipfile.ZipFile(archive) as z:
        names = sorted(z.namelist())
        if names != ["LICENSE.txt", "README.txt", "tivorel.exe"]:
            raise Failure(f"the archive should hold LICENSE.txt, README.txt and tivorel.exe, holds {names}")
        bad = z.testzip()
        if bad:
            raise Failure(f"{bad} in the archive is damaged")
        with open(program, "rb") as f:
            if z.read("tivorel.exe") != f.read():
                raise Failure(f"tivorel.exe in the archive is not the program built as {program}")
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            if z.read("LICENSE.txt") != f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"):
                raise Failure("LICENSE.txt in the archive is not the licence with Windows line ends")
        readme = z.read("README.txt")
        if b"@" in readme or b"\n" in readme.replace(b"\r\n", b""):
            raise Failure("README.txt in the archive has an unfilled @VARIABLE@ or a line without CR LF")


def main():
    args = sys.argv[1:]
    if not ((len(args) == 4 and args[0] == "msi") or (len(args) == 3 and args[0] == "zip")):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if args[0] == "msi":
            check_msi(*args[1:])
        else:
            check_zip(*args[1:])
    except Failure as failure:
        print(f"FAILED: {args[0]}: {failure}")
        return 1
    print(f"passed: {args[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
