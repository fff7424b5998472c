#include "BufferIntake.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format.h>

#include <climits>

namespace portal {

std::optional<desktop::StreamPixelLayout> LayoutOf(std::uint32_t format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return desktop::StreamPixelLayout::BGRx;
    case SPA_VIDEO_FORMAT_BGRA:
        return desktop::StreamPixelLayout::BGRA;
    case SPA_VIDEO_FORMAT_RGBx:
        return desktop::StreamPixelLayout::RGBx;
    case SPA_VIDEO_FORMAT_RGBA:
        return desktop::StreamPixelLayout::RGBA;
    default:
        return std::nullopt;
    }
}

BufferContents ReadBuffer(const spa_buffer& buffer, const spa_video_info_raw* format) {
    const spa_buffer* b = &buffer;
    BufferContents contents;
    // An invalid cursor is mutter's way of saying the pointer is not on this
    // monitor.
    if (const auto* cursor = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(b, SPA_META_Cursor, sizeof(spa_meta_cursor))))
        contents.cursor = BufferCursor{spa_meta_cursor_is_valid(cursor), cursor->position.x, cursor->position.y};

    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
    const spa_data* d = buffer.n_datas > 0 ? &buffer.datas[0] : nullptr;
    const std::optional<desktop::StreamPixelLayout> layout =
        format ? LayoutOf(format->format) : std::nullopt;
    // A chunk flagged empty holds filler (black), not the screen: a producer
    // may send one with a pointer move, and shown it would blank the picture.
    if (!layout || !d || !d->data || !d->chunk || d->chunk->size == 0 ||
        (d->chunk->flags & (SPA_CHUNK_FLAG_CORRUPTED | SPA_CHUNK_FLAG_EMPTY)) ||
        (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)))
        return contents;
    // A picture of no pixels, or of more than the frame's int sizes can say, is
    // no picture of a monitor.
    if (format->size.width == 0 || format->size.height == 0 || format->size.width > INT_MAX ||
        format->size.height > INT_MAX)
        return contents;

    desktop::StreamFrame f;
    f.width = static_cast<int>(format->size.width);
    f.height = static_cast<int>(format->size.height);
    f.stride = d->chunk->stride > 0 ? d->chunk->stride : static_cast<std::ptrdiff_t>(f.width) * 4;
    f.layout = *layout;
    // A buffer whose rows would end past its memory, or past the part of it
    // that the producer says it wrote, is not read at all, and the picture
    // before it stays the newest: shared buffers are reused, so the bytes
    // after a short chunk are an older picture's, and would show as a tear.
    // Sizes are at most 2^31 each, so the product fits.
    const std::uint64_t needed = static_cast<std::uint64_t>(f.stride) * static_cast<std::uint64_t>(f.height);
    if (f.stride < static_cast<std::ptrdiff_t>(f.width) * 4 || d->chunk->size < needed ||
        d->chunk->offset + needed > d->maxsize)
        return contents;
    f.data = static_cast<const std::uint8_t*>(d->data) + d->chunk->offset;
    if (const auto* crop = static_cast<const spa_meta_region*>(
            spa_buffer_find_meta_data(b, SPA_META_VideoCrop, sizeof(spa_meta_region)));
        crop && spa_meta_region_is_valid(crop)) {
        f.cropX = crop->region.position.x;
        f.cropY = crop->region.position.y;
        f.cropWidth = static_cast<int>(crop->region.size.width);
        f.cropHeight = static_cast<int>(crop->region.size.height);
    }
    contents.frame = f;
    return contents;
}

} // namespace portal
