#!/usr/bin/python3
"""Answers the desktop portal's screen-share dialog through AT-SPI.

    portal_dialog.py accept|view-only|cancel [--timeout SECONDS]
    portal_dialog.py dump

accept selects every monitor the dialog lists (it preselects only the first),
ticks "Allow remote interaction" when the dialog has it (a RemoteDesktop
session whose box stays unticked is granted no devices) and presses Share;
view-only presses Share leaving the box as it is (the session then gets a
stream but no pointer); cancel presses Cancel. Exits 0 once it did so, 1 with a message naming what it
did not find in time. dump prints every application's accessible tree, for
finding what a new dialog calls its controls.

Runs with the system python3 (gi with Atspi 2.0), in the environment of the
test desktop: DBUS_SESSION_BUS_ADDRESS leads to the accessibility bus.
"""
import argparse
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# GTK 4 names a button by its mnemonic label followed by its plain label.
SHARE_NAMES = ("_Share Share", "Share", "_Share")
CANCEL_NAMES = ("_Cancel Cancel", "Cancel", "_Cancel")
REMOTE_INTERACTION = "Allow remote interaction"

# An application that is going away answers with errors; that is not ours to report.
IGNORED = (GLib.Error,)


def children(node):
    try:
        count = node.get_child_count()
    except IGNORED:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except IGNORED:
            continue
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def describe(node):
    try:
        return node.get_role_name(), node.get_name()
    except IGNORED:
        return None, None


def visible(node):
    # GTK 4 on a headless compositor never sets SHOWING; VISIBLE is what a
    # dialog that is up has.
    try:
        return node.get_state_set().contains(Atspi.StateType.VISIBLE)
    except IGNORED:
        return False


def find_dialog():
    """The top-level node holding a visible Share button, with its controls."""
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        for window in children(app):
            found = {}
            for node, _ in walk(window):
                role, name = describe(node)
                if role == "push button" and name in SHARE_NAMES and visible(node):
                    found["share"] = node
                elif role == "push button" and name in CANCEL_NAMES:
                    found["cancel"] = node
                elif role == "check box" and name == REMOTE_INTERACTION:
                    found["remote"] = node
                elif role == "list" and monitor_list(node):
                    found["monitors"] = node
            if "share" in found:
                return found
    return None


def monitor_list(node):
    """Whether a list is the dialog's list of monitors: the other list holds
    only the remote-interaction row."""
    items = [describe(child) for child in children(node)]
    return bool(items) and all(role == "list item" and name != REMOTE_INTERACTION for role, name in items)


def select_every_monitor(monitors):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        selection = monitors.get_selection_iface()
    count = monitors.get_child_count()
    for index in range(count):
        selection.select_child(index)
    return wait_for(lambda: selection.get_n_selected_children() == count, 10)


def act(node, preferred=("click", "activate", "press", "toggle")):
    """Runs the node's first action among the preferred ones (GTK 4 calls them
    differently across widgets)."""
    count = node.get_n_actions()
    # get_action_name is deprecated for get_name, which Atspi 2.46 does not have yet.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [node.get_action_name(i) for i in range(count)]
    for wanted in preferred:
        if wanted in names:
            return node.do_action(names.index(wanted))
    if count:
        return node.do_action(0)
    raise RuntimeError(f"{describe(node)} offers no action")


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def wait_for(predicate, timeout, step=0.25):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def answer(mode, timeout):
    dialog = wait_for(find_dialog, timeout)
    if not dialog:
        print(f"portal_dialog.py: no screen-share dialog with a Share button within {timeout:g} s",
              file=sys.stderr)
        return 1
    if mode == "cancel":
        if "cancel" not in dialog:
            print("portal_dialog.py: the dialog has no Cancel button", file=sys.stderr)
            return 1
        act(dialog["cancel"])
        print("portal_dialog.py: pressed Cancel")
        return 0
    remote = dialog.get("remote") if mode == "accept" else None
    if mode == "accept" and "monitors" in dialog and not select_every_monitor(dialog["monitors"]):
        print("portal_dialog.py: not every monitor became selected", file=sys.stderr)
        return 1
    if remote is not None and not checked(remote):
        act(remote, ("toggle", "click", "activate", "press"))
        if not wait_for(lambda: checked(remote), 10):
            print(f"portal_dialog.py: '{REMOTE_INTERACTION}' did not become ticked", file=sys.stderr)
            return 1
    act(dialog["share"])
    ticked = " after ticking remote interaction" if remote is not None else ""
    print(f"portal_dialog.py: pressed Share{ticked}")
    return 0


def dump():
    for app in children(Atspi.get_desktop(0)):
        for node, depth in walk(app):
            role, name = describe(node)
            print(f"{'  ' * depth}{role}: {name!r}")
    return 0


def main():
    parser = argparse.ArgumentParser(description="Answers the portal's screen-share dialog.")
    parser.add_argument("mode", choices=("accept", "view-only", "cancel", "dump"))
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds to wait for the dialog (default 60: software rendering is slow)")
    args = parser.parse_args()
    if args.mode == "dump":
        return dump()
    return answer(args.mode, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
