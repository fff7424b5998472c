#!/usr/bin/python3
"""Asks the desktop portal for a remote-desktop session with a monitor stream,
the way Tivorel does on Wayland, and prints what each step answered.

    portal_remote_desktop.py [--expect granted|view-only|refused] [--timeout SECONDS] [--hold SECONDS]
                             [--reader MUTTER_POINTER]

CreateSession, SelectDevices (pointer), ScreenCast SelectSources on the same
session (one or more monitors, cursor as metadata), Start, and on success
OpenPipeWireRemote. Start shows the portal's dialog: something else must answer
it (portal_dialog.py). Each step prints one line "STEP seconds response results".
Exits 0 when Start ended as --expect says (granted: response 0 with a stream,
a pointer and a PipeWire fd; view-only: the same without devices; refused:
response 1), 1 otherwise.

With --reader (a built mutter_pointer) it also proves the granted session
works: it moves the pointer through the portal and waits until the cursor
metadata of the portal's own stream, read over the fd, reports that point.

Runs with the system python3 (gi), in the environment of the test desktop.
"""
import argparse
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
SCREEN_CAST = "org.freedesktop.portal.ScreenCast"

DEVICE_POINTER = 2
SOURCE_MONITOR = 1
# The portal's cursor modes are bit flags: hidden 1, embedded 2, metadata 4.
CURSOR_METADATA = 4


class Portal:
    def __init__(self, timeout):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.timeout = timeout
        # A request's object path is known before the call, from our bus name and
        # the token we give it, so the Response subscription can never miss it.
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.counter = 0
        self.last_response = None

    def token(self):
        self.counter += 1
        return f"tivorel{os.getpid()}_{self.counter}"

    def property(self, interface, name):
        reply = self.bus.call_sync(PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (interface, name)), GLib.VariantType("(v)"),
                                   Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    def request(self, interface, method, args_before, options, signature):
        """Calls a portal method that answers through a Request's Response signal,
        returning (response code, results, seconds taken)."""
        token = self.token()
        path = f"{PORTAL_PATH}/request/{self.sender}/{token}"
        answer = {}
        loop = GLib.MainLoop()

        def on_response(_bus, _sender, _path, _iface, _signal, params):
            answer["response"], answer["results"] = params.unpack()
            # The answer as the portal typed it, for the reply seeds of tests/fuzz.
            self.last_response = params.print_(True)
            loop.quit()

        subscription = self.bus.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response",
                                                 path, None, Gio.DBusSignalFlags.NONE, on_response)
        options = dict(options, handle_token=GLib.Variant("s", token))
        started = time.monotonic()
        self.bus.call_sync(PORTAL, PORTAL_PATH, interface, method,
                           GLib.Variant(signature, tuple(args_before) + (options,)),
                           GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, -1, None)
        timer = GLib.timeout_add(int(self.timeout * 1000), loop.quit)
        loop.run()
        if "response" in answer:
            GLib.source_remove(timer)
        self.bus.signal_unsubscribe(subscription)
        elapsed = time.monotonic() - started
        if "response" not in answer:
            raise TimeoutError(f"{method}: no Response within {self.timeout:g} s")
        return answer["response"], answer["results"], elapsed

    def open_pipewire_remote(self, session):
        reply, fds = self.bus.call_with_unix_fd_list_sync(
            PORTAL, PORTAL_PATH, SCREEN_CAST, "OpenPipeWireRemote",
            GLib.Variant("(oa{sv})", (session, {})), GLib.VariantType("(h)"),
            Gio.DBusCallFlags.NONE, -1, None, None)
        return fds.get(reply.unpack()[0])


def prove_stream(portal, session, node, fd, reader, timeout):
    """Moves the pointer through the portal and waits for the portal stream's
    cursor metadata to report the same point."""
    child = subprocess.Popen([reader, "--fd", str(fd), "--node", str(node)], pass_fds=(fd,),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(line):
        child.stdin.write(line + "\n")
        child.stdin.flush()
        return child.stdout.readline().strip()

    try:
        started = time.monotonic()
        print(f"reader {child.stdout.readline().strip()} after {time.monotonic() - started:.2f}s", flush=True)
        print(f"reader where before any move: {ask('where')}", flush=True)
        for x, y in ((123, 456), (700, 100)):
            moved = time.monotonic()
            portal.bus.call_sync(PORTAL, PORTAL_PATH, REMOTE_DESKTOP, "NotifyPointerMotionAbsolute",
                                 GLib.Variant("(oa{sv}udd)", (session, {}, node, float(x), float(y))),
                                 None, Gio.DBusCallFlags.NONE, -1, None)
            seen = None
            while time.monotonic() - moved < timeout:
                seen = ask("where")
                if seen == f"{x} {y}":
                    break
                time.sleep(0.02)
            print(f"NotifyPointerMotionAbsolute {x} {y}: stream cursor {seen} "
                  f"after {time.monotonic() - moved:.2f}s", flush=True)
            if seen != f"{x} {y}":
                return False
        return True
    finally:
        ask("quit")
        child.wait(timeout=10)


def report(step, response, results, elapsed):
    print(f"{step} {elapsed:.2f}s response={response} results={results}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--expect", choices=("granted", "view-only", "refused"), default="granted")
    parser.add_argument("--timeout", type=float, default=120.0,
                        help="seconds to wait for each answer (default 120; Start waits for the dialog)")
    parser.add_argument("--hold", type=float, default=0.0,
                        help="seconds to keep the session open after Start, for looking at it")
    parser.add_argument("--reader", help="a built mutter_pointer, to read the portal stream's cursor with")
    args = parser.parse_args()
    portal = Portal(args.timeout)

    print(f"versions RemoteDesktop={portal.property(REMOTE_DESKTOP, 'version')} "
          f"ScreenCast={portal.property(SCREEN_CAST, 'version')} "
          f"AvailableDeviceTypes={portal.property(REMOTE_DESKTOP, 'AvailableDeviceTypes')} "
          f"AvailableSourceTypes={portal.property(SCREEN_CAST, 'AvailableSourceTypes')} "
          f"AvailableCursorModes={portal.property(SCREEN_CAST, 'AvailableCursorModes')}", flush=True)

    response, results, elapsed = portal.request(
        REMOTE_DESKTOP, "CreateSession", (),
        {"session_handle_token": GLib.Variant("s", portal.token())}, "(a{sv})")
    report("CreateSession", response, results, elapsed)
    if response != 0:
        return 1
    session = results["session_handle"]

    response, results, elapsed = portal.request(
        REMOTE_DESKTOP, "SelectDevices", (session,),
        {"types": GLib.Variant("u", DEVICE_POINTER)}, "(oa{sv})")
    report("SelectDevices", response, results, elapsed)
    if response != 0:
        return 1

    response, results, elapsed = portal.request(
        SCREEN_CAST, "SelectSources", (session,),
        {"types": GLib.Variant("u", SOURCE_MONITOR), "multiple": GLib.Variant("b", True),
         "cursor_mode": GLib.Variant("u", CURSOR_METADATA)}, "(oa{sv})")
    report("SelectSources", response, results, elapsed)
    if response != 0:
        return 1

    response, results, elapsed = portal.request(REMOTE_DESKTOP, "Start", (session, ""), {}, "(osa{sv})")
    report("Start", response, results, elapsed)
    print(f"Start as sent: {portal.last_response}", flush=True)

    if args.expect == "refused":
        return 0 if response == 1 else 1
    if response != 0 or not results.get("streams"):
        return 1
    fd = portal.open_pipewire_remote(session)
    print(f"OpenPipeWireRemote fd={fd} ({os.readlink(f'/proc/self/fd/{fd}')})", flush=True)
    if args.expect == "view-only":
        if results.get("devices"):
            print(f"Start granted devices {results['devices']} though remote interaction was not allowed",
                  file=sys.stderr)
            return 1
        return 0
    if not results.get("devices"):
        print("Start granted no devices: remote interaction was not allowed", file=sys.stderr)
        return 1
    if args.reader:
        node = results["streams"][0][0]
        if not prove_stream(portal, session, node, fd, args.reader, min(args.timeout, 20.0)):
            print("the portal stream's cursor did not follow the portal's pointer moves", file=sys.stderr)
            return 1
    if args.hold:
        time.sleep(args.hold)
    return 0


if __name__ == "__main__":
    sys.exit(main())
