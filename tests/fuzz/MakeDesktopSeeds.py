#!/usr/bin/env python3
"""Writes the seeds of the pixel_format and stream_layout fuzz targets: the layouts
X servers really hand out and the monitor arrangements compositors really report,
in the input shapes the targets' opening comments describe.

    tests/fuzz/MakeDesktopSeeds.py   (rewrites tests/fuzz/seeds/{pixel_format,stream_layout})
"""
import pathlib
import struct

seeds = pathlib.Path(__file__).resolve().parent / "seeds"

# A row of test bytes: all ones, all zeros, then a ramp, so that every channel
# is seen at its maximum, at zero and in between.
row = bytes([0xFF] * 8 + [0x00] * 8 + list(range(0, 256, 7)))


def pixel_format(bpp, pad, lsb_first, red, green, blue, width):
    return struct.pack("<BhB3IH", bpp, pad, 1 if lsb_first else 0, red, green, blue, width) + row


layouts = {
    "depth24_32bpp_lsb": pixel_format(32, 32, True, 0xFF0000, 0xFF00, 0xFF, 64),
    "depth24_32bpp_msb": pixel_format(32, 32, False, 0xFF0000, 0xFF00, 0xFF, 64),
    "depth32_bgr_lsb": pixel_format(32, 32, True, 0xFF, 0xFF00, 0xFF0000, 17),
    "depth24_24bpp_packed_lsb": pixel_format(24, 32, True, 0xFF0000, 0xFF00, 0xFF, 13),
    "depth24_24bpp_packed_msb": pixel_format(24, 8, False, 0xFF0000, 0xFF00, 0xFF, 13),
    "depth16_565_lsb": pixel_format(16, 32, True, 0xF800, 0x07E0, 0x001F, 33),
    "depth16_565_msb": pixel_format(16, 16, False, 0xF800, 0x07E0, 0x001F, 33),
    "depth15_555_lsb": pixel_format(16, 32, True, 0x7C00, 0x03E0, 0x001F, 7),
    "depth30_101010_lsb": pixel_format(32, 32, True, 0x3FF00000, 0xFFC00, 0x3FF, 31),
    "depth30_101010_msb": pixel_format(32, 32, False, 0x3FF00000, 0xFFC00, 0x3FF, 31),
    "depth8_332": pixel_format(8, 32, True, 0xE0, 0x1C, 0x03, 5),
    "wide_row": pixel_format(32, 32, True, 0xFF0000, 0xFF00, 0xFF, 65535),
    # Refused: overlapping masks, a broken mask, a mask past the pixel, a channel
    # of 17 bits.
    "overlapping_masks": pixel_format(32, 32, True, 0xFF0000, 0xFFFF00, 0xFF, 4),
    "gapped_mask": pixel_format(16, 32, True, 0xF801, 0x07E0, 0x001E, 4),
    "mask_past_pixel": pixel_format(16, 32, True, 0x1F0000, 0x07E0, 0x001F, 4),
    "mask_too_wide": pixel_format(32, 32, True, 0xFFFF8000, 0x7F00, 0xFF, 4),
}


def stream_layout(monitors, pictures=None, corner=(0, 0)):
    """monitors: (x, y, width, height) logical; pictures: (width, height) each,
    None for none at all (no frame yet)."""
    given = len(monitors) if pictures else 0
    data = struct.pack("<B2i", given, *corner)
    for i, m in enumerate(monitors):
        picture = pictures[i] if pictures else (0, 0)
        data += struct.pack("<6i", *m, *picture)
    return data


arrangements = {
    # The project's headless GNOME: one monitor, before and after the first frame.
    "one_1024x768_no_frame": stream_layout([(0, 0, 1024, 768)]),
    "one_1024x768": stream_layout([(0, 0, 1024, 768)], [(1024, 768)]),
    "two_side_by_side": stream_layout([(0, 0, 1920, 1080), (1920, 0, 1920, 1080)], [(1920, 1080), (1920, 1080)]),
    "mixed_scales": stream_layout([(0, 0, 960, 540), (960, 0, 1280, 1024)], [(1920, 1080), (1280, 1024)]),
    "left_of_primary": stream_layout(
        [(1920, 0, 1024, 768), (0, 0, 1920, 1080)], [(1024, 768), (1920, 1080)], corner=(1920, 0)),
    "above_primary": stream_layout(
        [(0, 1080, 2560, 1440), (320, 0, 1920, 1080)], [(2560, 1440), (1920, 1080)], corner=(0, 1080)),
    "fractional_scale": stream_layout([(0, 0, 1707, 960), (1707, 0, 1920, 1080)], [(2560, 1440), (1920, 1080)]),
    # KDE's portal gives no size: the picture's stands in.
    "no_logical_size": stream_layout([(0, 0, 0, 0), (1920, 0, 0, 0)], [(1920, 1080), (1280, 1024)]),
    # Found by the fuzzer: a corner near 2^31 plus the picture's width overflowed.
    "regression_past_int32": stream_layout(
        [(0, 0, 1024, 768), (2136558608, 0, 168099840, 768)], [(1024, 768), (168099840, 768)]),
    # Found by a search of scales and offsets against the target's rule (doubles
    # kept the fuzzer from it in its first runs): at scale 13/6 one corner came to
    # -422.4999 (rounded to -422) and the next to -409.5 (rounded to -410), so two
    # monitors side by side overlapped by a pixel.
    "regression_rounding_overlap": stream_layout(
        [(-195, 0, 6, 6), (-189, 0, 6, 6)], [(13, 13), (6, 6)]),
}

for folder, entries in (("pixel_format", layouts), ("stream_layout", arrangements)):
    (seeds / folder).mkdir(parents=True, exist_ok=True)
    for name, data in entries.items():
        (seeds / folder / name).write_bytes(data)
