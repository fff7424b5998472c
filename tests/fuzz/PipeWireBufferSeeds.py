#!/usr/bin/env python3
"""Writes the seeds of fuzz_pipewire_buffer (tests/fuzz/seeds/pipewire_buffer):
streams like the ones mutter sends on the headless GNOME desktop
(tools/wayland-desktop.sh; tests/e2e-wayland/README.md), with a small plane.

The bytes are what FuzzedDataProvider reads back in PipeWireBufferFuzz.cpp's
order: whole numbers from the end of the input, most significant byte first.
Check a seed with TIVOREL_FUZZ_TRACE=1 build/fuzz/tests/fuzz/fuzz_pipewire_buffer SEED.

    tests/fuzz/PipeWireBufferSeeds.py [DIR]
"""
import os
import sys

BGRx, BGRA, RGBx, RGBA, RGB, xRGB, I420, UNKNOWN = range(8)  # the target's table of formats
CURSOR_SIZE, BITMAP_SIZE, HEADER_SIZE, REGION_SIZE = 28, 20, 32, 16
CHUNK_CORRUPTED, CHUNK_EMPTY = 1, 2


class Input:
    def __init__(self):
        self.tail = []  # in the order the target reads them
        self.front = b""  # what ConsumeBytes takes, from the start

    def in_range(self, lo, hi, value, width):
        assert lo <= value <= hi, (lo, value, hi)
        span, u, count = hi - lo, value - lo, 0
        while count < width and (span >> (8 * count)) > 0:
            count += 1
        self.tail += list(u.to_bytes(count, "big")) if count else []

    def u8(self, v, lo=0, hi=255): self.in_range(lo, hi, v, 1)
    def u32(self, v): self.in_range(0, 2**32 - 1, v, 4)
    def boolean(self, v): self.u8(1 if v else 0)

    def size(self, v):  # Size()
        small = v <= 1 << 20
        self.boolean(small)
        self.in_range(0, 1 << 20, v, 4) if small else self.u32(v)

    def coordinate(self, v):  # Coordinate()
        small = -64 <= v <= 2048
        self.boolean(small)
        self.in_range(-64, 2048, v, 4) if small else self.in_range(-2**31, 2**31 - 1, v, 4)

    def format(self, width, height, pixels=BGRx):
        self.u8(0, 0, 3)       # a format change
        self.u8(1, 0, 7)       # built as PipeWire builds it
        self.u8(pixels, 0, 8)
        for side in (width, height):
            self.boolean(side <= 256)
            self.in_range(0, 256, side, 4) if side <= 256 else self.u32(side)

    def raw_format(self, pixels, width, height):
        """A format param as raw bytes on the wire; pixels is spa's own number."""
        def prop(key, kind, *values):
            body = b"".join(v.to_bytes(4, "little") for v in values)
            return (key.to_bytes(4, "little") + bytes(4) + len(body).to_bytes(4, "little") +
                    kind.to_bytes(4, "little") + body + bytes(-len(body) % 8))
        ID, RECTANGLE, OBJECT = 3, 10, 15
        body = ((0x40003).to_bytes(4, "little") + (4).to_bytes(4, "little") +   # Format, SPA_PARAM_Format
                prop(1, ID, 2) + prop(2, ID, 1) +                               # video, raw
                prop(0x20001, ID, pixels) + prop(0x20003, RECTANGLE, width, height))
        pod = len(body).to_bytes(4, "little") + OBJECT.to_bytes(4, "little") + body
        self.u8(0, 0, 3)
        self.u8(0, 0, 7)       # raw bytes
        self.in_range(0, 512, len(pod), 8)
        self.front += pod

    def buffer(self, maxsize, offset, size, stride, flags=0, metas=(), mapped=True, fill=0x40):
        self.u8(1, 0, 3)       # a buffer
        self.in_range(0, 1 << 16, maxsize, 4)
        self.u8(1 if mapped else 0, 0, 15)
        self.u8(fill)
        self.u8(1, 0, 15)      # with a chunk
        self.size(offset)
        self.size(size)
        self.boolean(True)
        self.in_range(-16, 1 << 16, stride, 4)
        self.u8(flags)
        self.in_range(0, 2, 1, 4)  # one plane
        self.in_range(0, 4, len(metas), 4)
        for meta in metas:
            meta(self)

    def bytes(self):
        return self.front + bytes(reversed(self.tail))


def header(flags=0):
    def write(i):
        i.u8(0, 0, 3)
        i.in_range(0, HEADER_SIZE + 8, HEADER_SIZE, 8)
        i.u32(flags)
    return write


def crop(x, y, width, height, size=REGION_SIZE):
    def write(i):
        i.u8(1, 0, 3)
        i.in_range(0, REGION_SIZE + 8, size, 8)
        i.coordinate(x)
        i.coordinate(y)
        i.size(width)
        i.size(height)
    return write


def cursor(x, y, bitmap=0, offset="after", size=None, ident=1, hotspot=(0, 0)):
    """bitmap: the side of a BGRA bitmap; offset "after" (mutter's), 0 or a number;
    size: the meta's size, by default room for all of the bitmap."""
    def write(i):
        i.u8(2, 0, 3)
        i.in_range(0, 3, ident, 4)
        i.u32(0)
        i.coordinate(x)
        i.coordinate(y)
        i.coordinate(hotspot[0])
        i.coordinate(hotspot[1])
        i.u8(BGRA, 0, 8)
        i.in_range(0, 128, bitmap, 4)
        i.in_range(0, 128, bitmap, 4)
        if offset == "after":
            i.u8(0, 0, 2)
        elif offset == 0:
            i.u8(1, 0, 2)
        else:
            i.u8(2, 0, 2)
            i.u32(offset)
        i.boolean(size is None)
        if size is not None:
            i.in_range(0, 1 << 12, size, 8)
    return write


W, H = 64, 48   # the plane of a 1024x768 monitor, made small
STRIDE = W * 4
WHOLE = STRIDE * H


def seeds():
    s = {}
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header(), crop(0, 0, W, H), cursor(10, 20, offset=0, size=CURSOR_SIZE)])
    s["full_frame"] = i
    i = Input(); i.format(W, H, BGRA)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header(), crop(8, 4, 40, 30), cursor(12, 6, offset=0, size=CURSOR_SIZE)])
    s["crop"] = i
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header(), crop(0, 0, W, H), cursor(30, 40, bitmap=64, hotspot=(3, 2))])
    s["cursor_bitmap"] = i
    # mutter's pointer move without a new picture: an empty chunk, the cursor alone
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header(), cursor(1, 1, offset=0, size=CURSOR_SIZE)])
    i.buffer(WHOLE, 0, 0, STRIDE, metas=[header(), cursor(50, 30, offset=0, size=CURSOR_SIZE)])
    s["cursor_position_only"] = i
    # a bitmap offset past the end of its meta
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[cursor(5, 5, bitmap=64, size=CURSOR_SIZE + 4)])
    s["cursor_meta_short"] = i
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header()])
    i.buffer(WHOLE, 0, WHOLE, STRIDE, flags=CHUNK_CORRUPTED, metas=[header()], fill=0x80)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[header(flags=1)], fill=0x90)
    s["corrupted"] = i
    i = Input(); i.format(W, H, RGBx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE)
    i.buffer(WHOLE, 0, WHOLE - 1, STRIDE)               # the chunk one byte short
    i.buffer(WHOLE - 4, 0, WHOLE, STRIDE)               # the memory one pixel short
    i.buffer(WHOLE, 4, WHOLE, STRIDE)                   # rows past the memory
    i.buffer(WHOLE, 0, WHOLE, STRIDE - 4)               # rows narrower than a picture's
    s["short_buffer"] = i
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[crop(0, 0, W, H)])
    i.format(32, 24, RGBA)
    i.buffer(WHOLE, 0, 32 * 4 * 24, 0, metas=[crop(0, 0, 32, 24)])  # stride 0: packed rows
    i.format(W, H, I420)                                # one the sampler does not read
    i.buffer(WHOLE, 0, WHOLE, STRIDE)
    s["format_change"] = i
    # a crop whose far edge is past the largest int
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE, metas=[crop(2**31 - 1, 2**31 - 1, 1 << 20, 1 << 20)])
    s["crop_overflow"] = i
    # a format id that names none of spa's formats, then BGRx (spa's 8), sent raw
    i = Input(); i.raw_format(2586, W, H)
    i.buffer(WHOLE, 0, WHOLE, STRIDE)
    i.raw_format(8, W, H)
    i.buffer(WHOLE, 0, WHOLE, STRIDE)
    s["format_unknown_id"] = i
    # sizes no monitor has, each with a chunk of a few bytes after a good picture
    i = Input(); i.format(W, H, BGRx)
    i.buffer(WHOLE, 0, WHOLE, STRIDE)
    i.format(0, H, BGRx)
    i.buffer(16, 0, 16, 4)
    i.format(2**31, 1, BGRx)
    i.buffer(16, 0, 16, 4)
    s["format_no_size"] = i
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds", "pipewire_buffer")
    os.makedirs(out, exist_ok=True)
    for name, i in seeds().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(i.bytes())


if __name__ == "__main__":
    main()
