// The pixel format of a TrueColor visual as the X server describes it, checked
// against a plain bit-by-bit reading of the same layout.
//
// Input (little-endian): byte 0 bits per pixel, bytes 1-2 scanline pad (signed),
// byte 3 bit 0 set for LSB-first byte order, bytes 4-15 the red, green and blue
// masks, bytes 16-17 the row width in pixels; the rest is the row's bytes, repeated
// to fill it. tests/fuzz/MakeDesktopSeeds.py writes the seeds in this shape.
#include "desktop/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using desktop::PixelFormat;

[[noreturn]] void Mismatch(const char* what, const PixelFormat::Layout& l, long long detail) {
    std::fprintf(stderr, "MISMATCH: %s (bpp %d pad %d %s masks %#x %#x %#x; %lld)\n", what, l.bitsPerPixel,
                 l.scanlinePad, l.lsbFirst ? "lsb" : "msb", static_cast<unsigned>(l.redMask),
                 static_cast<unsigned>(l.greenMask), static_cast<unsigned>(l.blueMask), detail);
    std::abort();
}

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// One channel as the reference sees it: its lowest bit and how many bits follow.
struct Run {
    int low = 0;
    int width = 0;
};

// The set bits of mask, when they are one unbroken run; walked bit by bit.
std::optional<Run> RunOf(std::uint32_t mask) {
    Run run;
    int bit = 0;
    while (bit < 32 && !(mask >> bit & 1u))
        ++bit;
    if (bit == 32)
        return std::nullopt;
    run.low = bit;
    while (bit < 32 && (mask >> bit & 1u))
        ++bit;
    run.width = bit - run.low;
    while (bit < 32)
        if (mask >> bit++ & 1u)
            return std::nullopt;
    return run;
}

bool Acceptable(const PixelFormat::Layout& l, Run (&runs)[3]) {
    const int bpp = l.bitsPerPixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (l.scanlinePad <= 0 || l.scanlinePad % 8 != 0)
        return false;
    const std::uint32_t masks[3] = {l.redMask, l.greenMask, l.blueMask};
    for (int i = 0; i < 3; ++i) {
        const std::optional<Run> run = RunOf(masks[i]);
        if (!run || run->width > 16 || run->low + run->width > bpp)
            return false;
        runs[i] = *run;
        for (int j = 0; j < i; ++j)
            if (masks[i] & masks[j])
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t header = 18;
    if (size < header)
        return 0;
    PixelFormat::Layout layout;
    layout.bitsPerPixel = data[0];
    layout.scanlinePad = static_cast<std::int16_t>(data[1] | data[2] << 8);
    layout.lsbFirst = (data[3] & 1u) != 0;
    layout.redMask = Le32(data + 4);
    layout.greenMask = Le32(data + 8);
    layout.blueMask = Le32(data + 12);
    const int width = data[16] | data[17] << 8;
    const std::uint8_t* pattern = data + header;
    const std::size_t patternSize = size - header;

    Run runs[3];
    const bool acceptable = Acceptable(layout, runs);
    const std::optional<PixelFormat> format = PixelFormat::ForTrueColor(layout);
    if (format.has_value() != acceptable)
        Mismatch(acceptable ? "a valid layout is refused" : "an invalid layout is accepted", layout, 0);
    if (!format)
        return 0;

    // A row holds width pixels and is padded up to a whole number of pads.
    const std::uint64_t bits = std::uint64_t(width) * std::uint64_t(layout.bitsPerPixel);
    const std::uint64_t pad = std::uint64_t(layout.scanlinePad);
    const std::uint64_t pads = bits / pad + (bits % pad != 0 ? 1 : 0);
    const std::size_t rowBytes = format->RowBytes(width);
    if (rowBytes != pads * pad / 8)
        Mismatch("row bytes", layout, static_cast<long long>(rowBytes));

    // Decoding goes the same way at every width; rows of up to a few thousand
    // pixels keep the inputs coming fast. The buffer is exactly the decoded
    // pixels' row, so that AddressSanitizer sees any read past it.
    const int count = std::min(width, 2048);
    const std::size_t decodedBytes = format->RowBytes(count);
    auto* row = static_cast<std::uint8_t*>(std::malloc(decodedBytes == 0 ? 1 : decodedBytes));
    auto* out = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (count == 0 ? 1 : count)));
    for (std::size_t i = 0; i < decodedBytes; ++i)
        row[i] = patternSize == 0 ? static_cast<std::uint8_t>(i * 37) : pattern[i % patternSize];
    format->DecodeRow(row, count, out);

    const int bytesPerPixel = layout.bitsPerPixel / 8;
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + std::size_t(x) * std::size_t(bytesPerPixel);
        std::uint32_t pixel = 0;
        for (int b = 0; b < bytesPerPixel; ++b) {
            const int shift = layout.lsbFirst ? 8 * b : 8 * (bytesPerPixel - 1 - b);
            pixel |= std::uint32_t{p[b]} << shift;
        }
        if (out[x] >> 24 != 0)
            Mismatch("top byte set", layout, out[x]);
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t max = (1u << runs[c].width) - 1;
            const std::uint32_t value = pixel >> runs[c].low & max;
            // The nearest 8-bit value; a channel's maximum is odd, so v * 255 / max
            // never lies halfway and the rounding is never in doubt.
            const auto want = static_cast<std::uint32_t>(std::lround(value * 255.0 / max));
            const std::uint32_t got = out[x] >> (16 - 8 * c) & 0xFFu;
            if (got != want || (value == max && got != 255) || (value == 0 && got != 0))
                Mismatch(c == 0 ? "red" : c == 1 ? "green" : "blue", layout,
                         static_cast<long long>(x) << 32 | (got << 8 | want));
        }
    }
    std::free(out);
    std::free(row);
    return 0;
}
