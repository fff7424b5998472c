#!/usr/bin/python3
"""Check Tivorel's .ico: list its entries and fail unless they are exactly
16, 32 and 48 px each as 4-, 8- and 32-bit DIBs, plus 256 px as PNG, and each
entry is well formed.

    check-ico.py FILE.ico

Standard library only, so it runs wherever Python does.
"""

import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
EXPECTED = {(size, bits, "DIB") for size in (16, 32, 48) for bits in (4, 8, 32)} | {(256, 32, "PNG")}


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def check_png(data, size, problems):
    if len(data) < 33 or data[12:16] != b"IHDR":
        problems.append("PNG has no IHDR chunk")
        return
    width, height, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    if (width, height) != (size, size):
        problems.append(f"PNG is {width}x{height}, its directory entry says {size}x{size}")
    if (depth, colour_type) != (8, 6):
        problems.append(f"PNG is not 8-bit RGBA (bit depth {depth}, colour type {colour_type})")
    if zlib.crc32(data[12:29]) != struct.unpack(">I", data[29:33])[0]:
        problems.append("PNG IHDR checksum is wrong")
    if not data.endswith(b"IEND\xaeB`\x82"):
        problems.append("PNG does not end with IEND")


def check_dib(data, size, bits, problems):
    if len(data) < 40:
        problems.append("DIB shorter than its header")
        return
    (hsize, width, height, planes, bitcount, compression,
     _, _, _, used, _) = struct.unpack("<IiiHHIIiiII", data[:40])
    if hsize != 40:
        problems.append(f"biSize is {hsize}, not 40 (BITMAPINFOHEADER)")
    if (width, height) != (size, 2 * size):
        problems.append(f"DIB is {width}x{height}, expected {size}x{2 * size} (height doubled)")
    if planes != 1 or bitcount != bits or compression != 0:
        problems.append(f"biPlanes {planes}, biBitCount {bitcount}, biCompression {compression}; "
                        f"expected 1, {bits}, 0")
        return
    colours = (used or 1 << bits) if bits <= 8 else used
    xor_stride, and_stride = row_bytes(size, bits), row_bytes(size, 1)
    xor_at = 40 + 4 * colours
    and_at = xor_at + xor_stride * size
    if len(data) != and_at + and_stride * size:
        problems.append(f"entry holds {len(data)} bytes, header + palette + XOR + AND "
                        f"come to {and_at + and_stride * size}")
        return

    opaque = 0
    for row in range(size):
        mask = data[and_at + row * and_stride:]
        pixels = data[xor_at + row * xor_stride:]
        for x in range(size):
            clear = mask[x >> 3] >> (7 - (x & 7)) & 1
            opaque += not clear
            if bits == 32:
                alpha = pixels[4 * x + 3]
                if clear != (alpha == 0):
                    problems.append(f"AND mask and alpha disagree at ({x}, {size - 1 - row}): "
                                    f"mask {clear}, alpha {alpha}")
                    return
            elif clear:
                index = pixels[x] if bits == 8 else pixels[x >> 1] >> (4 * (1 - (x & 1))) & 15
                if index >= colours:
                    problems.append(f"pixel index {index} beyond the {colours} colour palette")
                    return
                quad = data[40 + 4 * index:40 + 4 * index + 3]
                if quad != b"\0\0\0":
                    problems.append(f"masked pixel at ({x}, {size - 1 - row}) is not black, "
                                    "so it would tint the screen")
                    return
    if not 0 < opaque < size * size:
        problems.append(f"AND mask leaves {opaque} of {size * size} pixels opaque")


def check(path):
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 6:
        return [f"{path}: too short for an ICONDIR"]
    reserved, kind, count = struct.unpack("<HHH", blob[:6])
    if reserved != 0 or kind != 1:
        return [f"{path}: ICONDIR reserved {reserved}, type {kind}; expected 0, 1 (icon)"]
    if len(blob) < 6 + 16 * count:
        return [f"{path}: {count} entries do not fit in {len(blob)} bytes"]

    problems, found, spans = [], [], []
    for i in range(count):
        w, h, colours, res, planes, bits, length, offset = \
            struct.unpack("<BBBBHHII", blob[6 + 16 * i:22 + 16 * i])
        size = w or 256
        data = blob[offset:offset + length]
        kind = "PNG" if data.startswith(PNG_SIGNATURE) else "DIB"
        print(f"#{i}: {size}x{h or 256} {bits}-bit {kind}, bColorCount {colours}, "
              f"{length} bytes at {offset}")
        found.append((size, bits, kind))
        mine = []
        if w != h:
            mine.append(f"width byte {w} and height byte {h} differ")
        if planes != 1 or res != 0:
            mine.append(f"wPlanes {planes}, bReserved {res}; expected 1, 0")
        if colours != (16 if bits == 4 else 0):
            mine.append(f"bColorCount {colours} for {bits}-bit")
        if offset < 6 + 16 * count or offset + length > len(blob):
            mine.append(f"data at {offset}+{length} lies outside the file's image area")
        elif kind == "PNG":
            check_png(data, size, mine)
        else:
            check_dib(data, size, bits, mine)
        problems += [f"#{i}: {p}" for p in mine]
        spans.append((offset, offset + length))
    spans.sort()
    for (_, end), (start, _) in zip(spans, spans[1:]):
        if start < end:
            problems.append(f"two entries overlap at byte {start}")
    if len(found) != len(set(found)) or set(found) != EXPECTED:
        missing = sorted(EXPECTED - set(found))
        extra = sorted(set(found) - EXPECTED)
        dupes = sorted({e for e in found if found.count(e) > 1})
        problems.append(f"entries are not the expected set: missing {missing}, "
                        f"unexpected {extra}, repeated {dupes}")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} FILE.ico")
    problems = check(sys.argv[1])
    for p in problems:
        print(f"error: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"ok: {sys.argv[1]} has the 10 expected entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
