"""What the magnifier must show, from the same numbers the program draws with
(core/MagnifierGeometry.h), compared with a grabbed frame."""
import os
import re

from desktop import ROOT

GEOMETRY_HEADER = os.path.join(ROOT, "core", "include", "core", "MagnifierGeometry.h")


def _geometry():
    text = open(GEOMETRY_HEADER).read()
    numbers = {name: int(value) for name, value in
               re.findall(r"inline constexpr int (\w+) = (\d+);", text)}
    squares = [(int(l), int(t), int(r), int(b), white == "true") for l, t, r, b, white in
               re.findall(r"\{(\d+), (\d+), (\d+), (\d+), (true|false)\}", text)]
    if not {"FrameWidth", "FrameHeight", "MagnifierScale"} <= numbers.keys() or len(squares) != 3:
        raise RuntimeError(f"could not read the magnifier's geometry from {GEOMETRY_HEADER}")
    return numbers, squares


NUMBERS, RING_SQUARES = _geometry()
FRAME_WIDTH = NUMBERS["FrameWidth"]
FRAME_HEIGHT = NUMBERS["FrameHeight"]
SCALE = NUMBERS["MagnifierScale"]
OFFSET_X = (FRAME_WIDTH // SCALE) // 2
OFFSET_Y = (FRAME_HEIGHT // SCALE) // 2


def ring():
    """{(x, y): colour} of the ring's pixels, the later outlines over the earlier."""
    pixels = {}
    for left, top, right, bottom, white in RING_SQUARES:
        colour = (255, 255, 255) if white else (0, 0, 0)
        for x in range(left, right + 1):
            pixels[(x, top)] = pixels[(x, bottom)] = colour
        for y in range(top, bottom + 1):
            pixels[(left, y)] = pixels[(right, y)] = colour
    return pixels


RING = ring()


def expected(frame, pointer):
    """{(fx, fy): colour} the magnifier must show for the pointer over frame."""
    px, py = pointer
    picture = {}
    for fy in range(FRAME_HEIGHT):
        for fx in range(FRAME_WIDTH):
            if (fx, fy) in RING:
                picture[(fx, fy)] = RING[(fx, fy)]
            else:
                picture[(fx, fy)] = frame.pixel(px - OFFSET_X + fx // SCALE, py - OFFSET_Y + fy // SCALE)
    return picture


def differences(frame, image_origin, pointer):
    """The magnifier's pixels at image_origin of frame that differ from the
    enlargement of the same frame around pointer: [((fx, fy), seen, wanted)]."""
    ox, oy = image_origin
    found = []
    for (fx, fy), wanted in expected(frame, pointer).items():
        seen = frame.pixel(ox + fx, oy + fy)
        if seen != wanted:
            found.append(((fx, fy), seen, wanted))
    return found
