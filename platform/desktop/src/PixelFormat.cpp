/*
 * Converts rows of packed true-colour pixels to 0xRRGGBB values. ForTrueColor checks a layout and
 * prepares a shift, a maximum and an 8-bit lookup table for each channel, or returns nothing if
 * the layout cannot be handled. DecodeRow then either picks the colour bytes directly or assembles
 * each pixel with Read and sends it through the channels, while RowBytes tells how far apart
 * padded rows lie.
 */
#include "desktop/PixelFormat.h"

#include <bit>

namespace desktop {

std::optional<PixelFormat> PixelFormat::ForTrueColor(const Layout& layout) {
    const int bpp = layout.bitsPerPixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return std::nullopt;
    // RowBytes divides by the pad and returns whole bytes, so zero and fractions of a byte are
    // refused.
    if (layout.scanlinePad <= 0 || layout.scanlinePad % 8 != 0)
        return std::nullopt;
    const std::uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
    // Shifted in 64 bits, because at 32 bits per pixel a 32-bit shift would be undefined.
    const std::uint64_t pixelBits = (std::uint64_t{1} << bpp) - 1;
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
        return std::nullopt;

    PixelFormat format(layout);
    format.bytesPerPixel_ = bpp / 8;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = masks[i];
        // Zero must be refused before the shift below: it has 32 trailing zeros, too many to shift
        // by. A red mask of 0xF800 gives shift 11 and max 31.
        if (mask == 0 || (mask & ~pixelBits) != 0)
            return std::nullopt;
        Channel& channel = format.channels_[static_cast<std::size_t>(i)];
        channel.shift = std::countr_zero(mask);
        channel.max = mask >> channel.shift;
        // Contiguous: max is all ones.
        if ((channel.max & (channel.max + 1)) != 0 || channel.max > 0xFFFF)
            return std::nullopt;
        // Full scale maps to full scale: a 5-bit 31 and a 10-bit 1023 are both 255.
        channel.to8.resize(channel.max + 1);
        // Adding half of max rounds to the nearest: a 5-bit 16 becomes (4080 + 15) / 31 = 132.
        for (std::uint32_t v = 0; v <= channel.max; ++v)
            channel.to8[v] = static_cast<std::uint8_t>((v * 255 + channel.max / 2) / channel.max);
    }
    // Here each table maps a value to itself, so DecodeRow can skip them.
    format.direct_ = bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    return format;
}

std::size_t PixelFormat::RowBytes(int width) const {
    const auto pad = static_cast<std::size_t>(layout_.scanlinePad);
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bitsPerPixel);
    // Rounds up to whole pad units: 3 pixels of 24 bits with a pad of 32 take 72 bits, padded to
    // 96, or 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

std::uint32_t PixelFormat::Read(const std::uint8_t* p) const {
    std::uint32_t value = 0;
    // The most significant byte goes in first, so this order starts at the end: bytes 34 12 (hex)
    // give 0x1234.
    if (layout_.lsbFirst) {
        for (int i = bytesPerPixel_ - 1; i >= 0; --i)
            value = value << 8 | p[i];
    } else {
        for (int i = 0; i < bytesPerPixel_; ++i)
            value = value << 8 | p[i];
    }
    return value;
}

void PixelFormat::DecodeRow(const std::uint8_t* row, int count, std::uint32_t* out) const {
    const auto step = static_cast<std::size_t>(bytesPerPixel_);
    if (direct_) {
        // The top byte (padding, or alpha at depth 32) is dropped.
        for (int i = 0; i < count; ++i, row += step)
            out[i] = layout_.lsbFirst ? (std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0])
                                      : (std::uint32_t{row[1]} << 16 | std::uint32_t{row[2]} << 8 | row[3]);
        return;
    }
    // Reads only count pixels; stepping over the row's padding is left to the caller.
    for (int i = 0; i < count; ++i, row += step) {
        const std::uint32_t pixel = Read(row);
        out[i] =
            channels_[0].Decode(pixel) << 16 | channels_[1].Decode(pixel) << 8 | channels_[2].Decode(pixel);
    }
}

} // namespace desktop
