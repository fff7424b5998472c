#!/usr/bin/env python3
"""Writes the seeds of the start_reply and monitor_state fuzz targets: the
portal's and mutter's answers as the input format of tests/fuzz/ReplyInput.h
spells them, one choice byte at a time. Run from anywhere; rewrites the files
named here and leaves the others (inputs the targets found) alone."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def text(s):
    b = s.encode("latin-1")
    assert len(b) < 32
    return bytes([len(b)]) + b


def pair(a, b):  # a well-typed (ii)
    return b"\x01" + u32(a) + u32(b)


def stream(node, position, size, source_type=1, ident="0"):
    out = u32(node)
    out += pair(*position) if position else b"\x00"
    out += pair(*size) if size else b"\x00"
    return out + b"\x01" + u32(source_type) + text(ident)


def start(devices, streams):
    out = (b"\x01" + u32(devices)) if devices is not None else b"\x00"
    if streams is None:
        out += b"\x00"
    else:
        out += b"\x01" + bytes([len(streams)]) + b"".join(streams)
    return out + b"\x00"  # no restore token


def logical(x, y, scale, primary, connector):
    # scale as a small whole number: choice 0, then scale - 1
    out = u32(x) + u32(y) + b"\x00" + bytes([scale - 1]) + b"\x00" + bytes([primary])
    out += b"\x01" + text(connector) + text("MetaProducts Inc.") + text("MetaMonitor") + text("0x123456")
    return out + b"\x00"  # no properties


def state(monitors, serial=1):
    out = b"\x04" + u32(serial)  # four arguments, as mutter sends
    out += text("Meta-0") + text("MetaProducts Inc.") + text("MetaMonitor") + text("0x123456")
    out += b"\x00" + bytes([len(monitors)]) + b"".join(monitors)
    return out + u32(1) + text("")  # layout mode logical


one = stream(40, (0, 0), (1024, 768))
seeds = {
    "start_reply": {
        # Start's results as the GNOME portal gave them (tests/e2e-wayland/README.md)
        "granted": start(2, [one]),
        "view-only": start(0, [one]),
        "cancelled": start(None, None),
        "two-streams": start(2, [one, stream(41, (1024, 0), (800, 600), ident="1")]),
        # KDE's portal gives no positions
        "no-positions": start(2, [stream(44, None, (640, 480)), stream(45, None, (800, 600))]),
        # sizes that end past 32 bits, beside a corner or side by side
        "size-past-int-max": start(2, [stream(40, (0x7FFFFF00, 0), (1024, 768)), one]),
        "side-by-side-past-int-max": start(2, [stream(44, None, (0x7FFFFFFF, 1)), stream(45, None, (0x7FFFFFFF, 1))]),
        "negative-size": start(2, [stream(40, (0, 0), (-1024, 768))]),
    },
    "monitor_state": {
        # mutter --headless with one virtual monitor
        "one-monitor": state([logical(0, 0, 1, 1, "Meta-0")]),
        # two monitors: a scale 2 one primary, another left of it
        "two-monitors": state([logical(-1280, 0, 1, 0, "Meta-1"), logical(0, 0, 2, 1, "Meta-0")]),
        "none-primary": state([logical(0, 0, 1, 0, "Meta-0")]),
    },
}
for target, files in seeds.items():
    folder = os.path.join(here, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
