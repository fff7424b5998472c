// What the bytes of a screen image mean: how many make a pixel, in which order,
// and which bits of it are red, green and blue. X servers hand out root images in
// whatever format the screen has (5-6-5 at depth 16, 10-10-10 at depth 30, 8-8-8
// at 24), and the sampler wants 0x00RRGGBB with 8-bit channels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace desktop {

class PixelFormat {
  public:
    struct Layout {
        int bitsPerPixel = 32;
        int scanlinePad = 32;
        bool lsbFirst = true;
        std::uint32_t redMask = 0xFF0000;
        std::uint32_t greenMask = 0xFF00;
        std::uint32_t blueMask = 0xFF;
    };

    // A true-colour layout whose pixels are 8, 16, 24 or 32 bits and whose channel
    // masks are contiguous, disjoint and at most 16 bits wide; nothing otherwise.
    static std::optional<PixelFormat> ForTrueColor(const Layout& layout);

    // Bytes of one image row of this width, padding included.
    std::size_t RowBytes(int width) const;
    // count pixels from the start of an image row, as 0x00RRGGBB.
    void DecodeRow(const std::uint8_t* row, int count, std::uint32_t* out) const;

  private:
    // One channel: where its bits are, and its every value scaled to 0..255.
    struct Channel {
        int shift = 0;
        std::uint32_t max = 0;
        std::vector<std::uint8_t> to8;
        std::uint32_t Decode(std::uint32_t pixel) const { return to8[(pixel >> shift) & max]; }
    };

    explicit PixelFormat(const Layout& layout) : layout_(layout) {}
    std::uint32_t Read(const std::uint8_t* p) const;

    Layout layout_;
    int bytesPerPixel_ = 4;
    // 32-bit 0x00RRGGBB, by far the most common: bytes are copied, not looked up.
    bool direct_ = false;
    std::array<Channel, 3> channels_; // red, green, blue
};

} // namespace desktop
