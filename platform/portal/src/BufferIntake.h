// What one buffer of a screen-cast stream holds, read from its spa structs alone:
// the picture the sampler may read and the pointer's place. Everything in a
// buffer, its chunk and its metadata comes from the compositor, so nothing is
// taken on trust; PipeWireSource hands the buffers in and gives them back.
#pragma once

#include "desktop/StreamSource.h"

#include <spa/buffer/buffer.h>
#include <spa/param/video/raw.h>

#include <cstdint>
#include <optional>

namespace portal {

// The layouts the sampler reads; nothing for any other video format.
std::optional<desktop::StreamPixelLayout> LayoutOf(std::uint32_t format);

struct BufferCursor {
    bool valid = false; // mutter's invalid cursor: the pointer is not on this monitor
    int x = 0;          // in the buffer
    int y = 0;
};

struct BufferContents {
    // Set when the buffer holds a whole picture in the negotiated format: every
    // row of it lies in the buffer's memory and in the part the producer wrote.
    // The sequence is left to the caller.
    std::optional<desktop::StreamFrame> frame;
    // Set when the buffer carries cursor metadata, with or without a picture.
    std::optional<BufferCursor> cursor;
};

// format: the stream's negotiated format, nullptr while there is none the
// sampler reads (LayoutOf must know its video format).
BufferContents ReadBuffer(const spa_buffer& buffer, const spa_video_info_raw* format);

} // namespace portal
