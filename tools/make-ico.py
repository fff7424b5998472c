#!/usr/bin/python3
"""Assemble a Windows .ico from square RGBA PNGs.

Every image smaller than 256 px goes in three times, as 4-bit (16 colour),
8-bit (256 colour) and 32-bit (RGBA) DIBs; a 256 px image goes in once, as PNG.

    make-ico.py -o OUT.ico IMAGE.png...

The output depends only on the input pixels: same images, same bytes.
"""

import argparse
import io
import struct
import sys

from PIL import Image

PNG_SIZE = 256          # stored as PNG; smaller sizes are stored as DIBs
DIB_DEPTHS = (4, 8, 32)
ALPHA_CUT = 128         # below this a pixel is transparent in the 4- and 8-bit images


def row_bytes(width, bits):
    """Bytes in one DIB row: rows are padded to a multiple of 32 bits."""
    return (width * bits + 31) // 32 * 4


def and_mask(transparent, size):
    """1 bit a pixel, 1 = transparent (screen shows through), bottom row first."""
    stride = row_bytes(size, 1)
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if transparent[y * size + x]:
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def quantise(pixels, colours):
    """Palette and indices for `pixels` (RGBA tuples) with at most `colours` entries.

    Entry 0 is black and is given to every transparent pixel: under the AND mask
    the screen is XORed with the pixel colour, so those pixels must be 0.
    The opaque pixels share the other colours - 1 entries (median cut, no dither).
    """
    opaque = [(r, g, b) for (r, g, b, a) in pixels if a >= ALPHA_CUT]
    palette = [(0, 0, 0)]
    indices = [0] * len(pixels)
    if opaque:
        strip = Image.new("RGB", (len(opaque), 1))
        strip.putdata(opaque)
        q = strip.quantize(colors=colours - 1, method=Image.Quantize.MEDIANCUT,
                           dither=Image.Dither.NONE)
        flat = q.getpalette()
        used = max(q.getdata()) + 1
        palette += [tuple(flat[3 * i:3 * i + 3]) for i in range(used)]
        mapped = iter(q.getdata())
        for i, (_, _, _, a) in enumerate(pixels):
            if a >= ALPHA_CUT:
                indices[i] = next(mapped) + 1
    assert len(palette) <= colours
    return palette, indices


def dib(image, bits):
    """BITMAPINFOHEADER + palette + XOR bitmap + AND mask, as an .ico stores it."""
    size = image.width
    pixels = list(image.getdata())
    stride = row_bytes(size, bits)
    xor = bytearray()
    if bits == 32:
        palette = []
        # Straight (not premultiplied) BGRA. Only fully clear pixels are masked:
        # where alpha is ignored, a masked pixel is XORed onto the screen, and
        # clear pixels are the ones whose colour is 0.
        transparent = [a == 0 for (_, _, _, a) in pixels]
        for y in reversed(range(size)):
            for (r, g, b, a) in pixels[y * size:(y + 1) * size]:
                xor += bytes((b, g, r, a))
    else:
        palette, indices = quantise(pixels, 1 << bits)
        palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
        transparent = [a < ALPHA_CUT for (_, _, _, a) in pixels]
        for y in reversed(range(size)):
            row = indices[y * size:(y + 1) * size]
            if bits == 8:
                packed = bytearray(row)
            else:
                packed = bytearray((row[x] << 4) | (row[x + 1] if x + 1 < size else 0)
                                   for x in range(0, size, 2))
            xor += packed + bytes(stride - len(packed))
    mask = and_mask(transparent, size)
    header = struct.pack("<IiiHHIIiiII",
                         40,                    # biSize
                         size, 2 * size,        # biWidth, biHeight (XOR + AND)
                         1, bits,               # biPlanes, biBitCount
                         0,                     # biCompression = BI_RGB
                         len(xor) + len(mask),  # biSizeImage
                         0, 0,                  # pixels per metre
                         0, 0)                  # biClrUsed (0 = all 2^bits), biClrImportant
    quads = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return header + quads + bytes(xor) + mask


def png(image):
    """The image re-encoded as an 8-bit RGBA PNG with no ancillary chunks."""
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def load(path):
    image = Image.open(path)
    image.load()
    if image.width != image.height:
        sys.exit(f"{path}: {image.width}x{image.height} is not square")
    if image.width > PNG_SIZE:
        sys.exit(f"{path}: {image.width} px is larger than an .ico entry can be")
    return image.convert("RGBA")


def build(images):
    """(width, bColorCount, wBitCount, data) for every entry, small sizes first."""
    entries = []
    for image in sorted(images, key=lambda im: im.width):
        size = image.width
        if size == PNG_SIZE:
            entries.append((size, 0, 32, png(image)))
        else:
            for bits in DIB_DEPTHS:
                entries.append((size, 16 if bits == 4 else 0, bits, dib(image, bits)))
    return entries


def ico(entries):
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))  # ICONDIR: reserved, type 1 = icon
    offset = 6 + 16 * len(entries)
    for size, colours, bits, data in entries:
        byte = 0 if size == 256 else size                     # 0 means 256
        out += struct.pack("<BBBBHHII", byte, byte, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for *_, data in entries:
        out += data
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", required=True, help="the .ico to write")
    parser.add_argument("images", nargs="+", help="square PNGs, one per size")
    args = parser.parse_args()
    images = [load(path) for path in args.images]
    sizes = [im.width for im in images]
    if len(set(sizes)) != len(sizes):
        sys.exit(f"the same size is given twice: {sorted(sizes)}")
    with open(args.output, "wb") as f:
        f.write(ico(build(images)))


if __name__ == "__main__":
    main()
