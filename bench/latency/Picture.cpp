/*
 * Keeps a local copy of a window's visible pixels and tells whether a reported rectangle really
 * differs from it. Load fills the copy, Update fetches one rectangle, compares it and overwrites
 * the old pixels, and Fingerprint hashes the result. Both reading paths go through Read, which
 * turns the server's image format into one masked uint32_t per pixel. Load must have succeeded
 * before Update or Fingerprint, since both index into pixels_, which is empty until then.
 */
#include "latency/Picture.h"

#include "latency/Xcb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace latency {

bool Picture::Load() {
    auto data = Read(visible_);
    if (!data)
        return false;
    pixels_ = std::move(*data);
    return true;
}

bool Picture::Update(Rect r) {
    // Clipping keeps the request within what GetImage accepts and the indexing below within
    // pixels_.
    r = r.Intersect(visible_);
    if (r.Empty())
        return false;
    auto data = Read(r);
    if (!data)
        Fail("GetImage of a damaged rectangle failed (the window was unmapped or moved?)");
    bool changed = false;
    const size_t row = static_cast<size_t>(r.width);
    for (int y = 0; y < r.height; ++y) {
        // With visible_ at (10, 5) and 100 wide, a rectangle at (12, 7) starts in row 2, column 2:
        // index 202.
        uint32_t* mine =
            &pixels_[static_cast<size_t>(y + r.y - visible_.y) * static_cast<size_t>(visible_.width) +
                     static_cast<size_t>(r.x - visible_.x)];
        const uint32_t* theirs = &(*data)[static_cast<size_t>(y) * row];
        // After the first difference the comparing stops, but the copying goes on to the last row.
        if (!changed && std::memcmp(mine, theirs, row * sizeof(uint32_t)) != 0)
            changed = true;
        std::memcpy(mine, theirs, row * sizeof(uint32_t));
    }
    return changed;
}

uint64_t Picture::Fingerprint(const std::vector<Rect>& skip) const {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < visible_.height; ++y) {
        const uint32_t* row = &pixels_[static_cast<size_t>(y) * static_cast<size_t>(visible_.width)];
        for (int x = 0; x < visible_.width; ++x) {
            const Rect pixel{x + visible_.x, y + visible_.y, 1, 1};
            if (std::any_of(skip.begin(), skip.end(), [&](const Rect& r) { return r.Overlaps(pixel); }))
                continue;
            h = (h ^ row[x]) * 1099511628211ull;
        }
    }
    return h;
}

std::optional<std::vector<uint32_t>> Picture::Read(Rect r) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> img(
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, static_cast<int16_t>(r.x),
                                          static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                                          static_cast<uint16_t>(r.height), ~0u),
                            &error));
    // Done before the check for failure, so events that came along with a refused read are stamped
    // too.
    events_.TakeQueued();
    if (!img) {
        std::free(error);
        return std::nullopt;
    }
    int bpp = 0, pad = 32;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == img->depth) {
            bpp = it.data->bits_per_pixel;
            pad = it.data->scanline_pad;
        }
    if (bpp != 8 && bpp != 16 && bpp != 32)
        Fail("unsupported pixel size " + std::to_string(bpp));
    // Rows end on a whole pad unit: 3 pixels of 16 bits with a pad of 32 are 48 bits, rounded up
    // to 64, so 8 bytes.
    const size_t stride =
        (static_cast<size_t>(r.width) * static_cast<size_t>(bpp) + static_cast<size_t>(pad) - 1) /
        static_cast<size_t>(pad) * static_cast<size_t>(pad) / 8;
    const uint8_t* bytes = xcb_get_image_data(img.get());
    if (static_cast<size_t>(xcb_get_image_data_length(img.get())) < stride * static_cast<size_t>(r.height))
        Fail("short GetImage reply");
    const bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Depth 32 has its own case because shifting a 32-bit 1 by 32 is undefined; depth 24 gives
    // 0x00ffffff.
    const uint32_t mask = img->depth >= 32 ? 0xffffffffu : (1u << img->depth) - 1;
    std::vector<uint32_t> out(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    const size_t step = static_cast<size_t>(bpp / 8);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* p = bytes + static_cast<size_t>(y) * stride;
        for (int x = 0; x < r.width; ++x, p += step) {
            uint32_t v = 0;
            // Bytes 01 02 03 04 become 0x04030201 when the server sends the low byte first,
            // 0x01020304 otherwise.
            for (size_t b = 0; b < step; ++b)
                v |= static_cast<uint32_t>(p[lsb ? b : step - 1 - b]) << (8 * b);
            out[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] = v & mask;
        }
    }
    return out;
}

} // namespace latency
