#!/usr/bin/python3
"""Writes the seeds of the start_reply and monitor_state fuzz targets: the
portal's and mutter's answers as the input format of tests/fuzz/ReplyInput.h
spells them, one choice byte at a time. Some are made here by hand; the
recorded-* ones are answers recorded from a real desktop (recorded/*.gvariant,
GVariant text), which need the system python3 with gi to read. Run from
anywhere; rewrites the files named here and leaves the others (inputs the
targets found) alone."""
import os
import struct

from gi.repository import GLib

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


def spec(connector, vendor="MetaProducts Inc.", product="MetaMonitor", serial="0x123456"):
    return text(connector) + text(vendor) + text(product) + text(serial)


def logical(x, y, scale, primary, connector, transform=0, monitors=None, presentation=None):
    out = u32(x) + u32(y)
    if scale == int(scale) and 1 <= scale <= 4:
        out += b"\x00" + bytes([int(scale) - 1])  # a small whole number: choice 0, then scale - 1
    else:
        out += b"\x01" + struct.pack("<d", scale)
    out += (b"\x01" + u32(transform)) if transform else b"\x00"
    out += bytes([primary])
    monitors = [spec(connector)] if monitors is None else monitors
    assert len(monitors) < 3
    out += bytes([len(monitors)]) + b"".join(monitors)
    return out + ((b"\x01" + bytes([presentation])) if presentation is not None else b"\x00")


def state(monitors, serial=1, physical=None, layout_mode=1):
    out = b"\x04" + u32(serial)  # four arguments, as mutter sends
    out += physical or spec("Meta-0")
    assert len(monitors) < 5
    out += b"\x00" + bytes([len(monitors)]) + b"".join(monitors)
    return out + u32(layout_mode) + text("")  # layout mode 1 logical, 2 physical


def recorded(name):
    """A recorded answer: the GVariant text of recorded/NAME.gvariant, unpacked."""
    with open(os.path.join(here, "recorded", name + ".gvariant")) as f:
        lines = [line for line in f if not line.startswith("#")]
    return GLib.Variant.parse(None, "".join(lines).strip(), None, None).unpack()


def recorded_state(name):
    """mutter's GetCurrentState answer as the input spells it. The input carries
    one physical monitor's (ssss) alone, not its modes and properties, which
    the reader passes over; of a logical monitor's properties only
    "presentation"."""
    serial, physical, logical_monitors, properties = recorded(name)
    return state([logical(x, y, scale, int(primary), None, transform, [spec(*m) for m in monitors],
                          extra.get("presentation"))
                  for x, y, scale, transform, primary, monitors, extra in logical_monitors],
                 serial=serial, physical=spec(*physical[0][0]), layout_mode=properties["layout-mode"])


def recorded_start(name):
    """The portal's Response to Start as the input spells it: its results, whose
    streams carry "position", "size", "source_type" and "id"."""
    response, results = recorded(name)
    assert response == 0
    streams = [stream(node, p.get("position"), p.get("size"), p["source_type"], p["id"])
               for node, p in results["streams"]]
    return start(results.get("devices"), streams)


one = stream(40, (0, 0), (1024, 768))
seeds = {
    "start_reply": {
        # Start's results as the GNOME portal gave them (recorded/)
        "recorded-one-monitor": recorded_start("portal-start-one-monitor"),
        "recorded-two-monitors": recorded_start("portal-start-two-monitors"),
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
        # mutter --headless with virtual monitors (recorded/)
        "recorded-one-monitor": recorded_state("mutter-state-one-monitor"),
        "recorded-two-monitors": recorded_state("mutter-state-two-monitors"),
        # modelled on it before it was recorded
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
