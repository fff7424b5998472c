// Input: a few steps of a screen-cast stream, each a format change or a buffer,
// read with FuzzedDataProvider (the order of reads is what
// PipeWireBufferSeeds.py writes). Every buffer is built the way PipeWire hands
// one over, from fields the compositor chooses: one plane whose memory is
// exactly as long as its maxsize says, a chunk, and metadata of any size, each
// in an allocation of its own, so that AddressSanitizer sees any read past them.
// TIVOREL_FUZZ_TRACE=1 prints each step.
#include "BufferIntake.h"
#include "StreamFormat.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <spa/buffer/meta.h>
#include <spa/param/format.h>
#include <spa/param/video/format.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Room for a 64x64 picture with wide rows; larger planes add nothing but time.
constexpr std::uint32_t MaxPlane = 1u << 16;

bool Tracing() {
    static const bool on = std::getenv("TIVOREL_FUZZ_TRACE") != nullptr;
    return on;
}

void Fail(const char* what) {
    std::fprintf(stderr, "INVARIANT: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds)
        Fail(what);
}

// Memory of exactly the given size (malloc(0) too: no byte of it may be read).
struct Block {
    explicit Block(std::size_t size) : bytes(static_cast<std::uint8_t*>(std::malloc(size ? size : 1))), size(size) {}
    ~Block() { std::free(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::uint8_t* bytes;
    std::size_t size;
};

// Small values most of the time, where pictures fit; any value otherwise.
std::uint32_t Size(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 1u << 20) : in.ConsumeIntegral<std::uint32_t>();
}

std::int32_t Coordinate(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-64, 2048) : in.ConsumeIntegral<std::int32_t>();
}

std::uint32_t VideoFormat(FuzzedDataProvider& in) {
    // The four the sampler reads, then some it does not.
    constexpr std::uint32_t known[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                       SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_RGB,  SPA_VIDEO_FORMAT_xRGB,
                                       SPA_VIDEO_FORMAT_I420, SPA_VIDEO_FORMAT_UNKNOWN};
    const auto pick = in.ConsumeIntegralInRange<std::uint8_t>(0, 8);
    return pick < 8 ? known[pick] : in.ConsumeIntegral<std::uint32_t>();
}

// A format param, built as PipeWire's own builder writes one, or raw bytes.
std::optional<spa_video_info_raw> FormatStep(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<std::uint8_t>(0, 7) == 0) {
        // The protocol hands over only pods that fit the message they came in.
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 512));
        if (bytes.size() < sizeof(spa_pod))
            return std::nullopt;
        Block pod(bytes.size());
        std::memcpy(pod.bytes, bytes.data(), bytes.size());
        auto* header = reinterpret_cast<spa_pod*>(pod.bytes);
        header->size = std::min<std::uint32_t>(header->size, static_cast<std::uint32_t>(bytes.size() - sizeof(spa_pod)));
        const auto parsed = portal::ParseStreamFormat(header);
        Check(!parsed || portal::LayoutOf(parsed->format), "a format the sampler cannot read was taken");
        return parsed;
    }
    // Any id: a video format that is none of spa's is no valid value of its
    // enum, so it is kept as the plain number the wire carries.
    const std::uint32_t offeredFormat = VideoFormat(in);
    spa_rectangle offeredSize{};
    offeredSize.width = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 256) : in.ConsumeIntegral<std::uint32_t>();
    offeredSize.height = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 256) : in.ConsumeIntegral<std::uint32_t>();
    std::uint8_t storage[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_Format);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(offeredFormat),
                        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&offeredSize), 0);
    const auto* param = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &frame));
    const auto parsed = portal::ParseStreamFormat(param);
    Check(parsed.has_value() == portal::LayoutOf(offeredFormat).has_value(),
          "a format was taken that the sampler cannot read, or one it reads was not");
    Check(!parsed || (static_cast<std::uint32_t>(parsed->format) == offeredFormat &&
                      parsed->size.width == offeredSize.width && parsed->size.height == offeredSize.height),
          "the format read is not the one sent");
    if (Tracing())
        std::fprintf(stderr, "format %u %ux%u -> %s\n", offeredFormat, offeredSize.width, offeredSize.height,
                     parsed ? "taken" : "refused");
    return parsed;
}

// One meta's memory: its fields as far as its size holds them.
std::unique_ptr<Block> MetaStep(FuzzedDataProvider& in, spa_meta& meta, std::uint8_t fill) {
    std::vector<std::uint8_t> image;
    auto put = [&](std::size_t at, const void* what, std::size_t length) {
        if (at < image.size())
            std::memcpy(image.data() + at, what, std::min(length, image.size() - at));
    };
    switch (in.ConsumeIntegralInRange<std::uint8_t>(0, 3)) {
    case 0: {
        meta.type = SPA_META_Header;
        image.resize(in.ConsumeIntegralInRange<std::size_t>(0, sizeof(spa_meta_header) + 8));
        spa_meta_header h{};
        h.flags = in.ConsumeIntegral<std::uint32_t>();
        put(0, &h, sizeof h);
        break;
    }
    case 1: {
        meta.type = SPA_META_VideoCrop;
        image.resize(in.ConsumeIntegralInRange<std::size_t>(0, sizeof(spa_meta_region) + 8));
        spa_meta_region r{};
        r.region.position.x = Coordinate(in);
        r.region.position.y = Coordinate(in);
        r.region.size.width = Size(in);
        r.region.size.height = Size(in);
        put(0, &r, sizeof r);
        break;
    }
    case 2: {
        meta.type = SPA_META_Cursor;
        spa_meta_cursor c{};
        c.id = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
        c.flags = in.ConsumeIntegral<std::uint32_t>();
        c.position.x = Coordinate(in);
        c.position.y = Coordinate(in);
        c.hotspot.x = Coordinate(in);
        c.hotspot.y = Coordinate(in);
        spa_meta_bitmap bitmap{};
        const std::uint32_t bitmapFormat = VideoFormat(in);
        bitmap.size.width = in.ConsumeIntegralInRange<std::uint32_t>(0, 128);
        bitmap.size.height = in.ConsumeIntegralInRange<std::uint32_t>(0, 128);
        bitmap.stride = static_cast<std::int32_t>(bitmap.size.width * 4);
        bitmap.offset = sizeof(spa_meta_bitmap);
        // The bitmap right after the cursor (mutter's way), none, or anywhere.
        switch (in.ConsumeIntegralInRange<std::uint8_t>(0, 2)) {
        case 0: c.bitmap_offset = sizeof(spa_meta_cursor); break;
        case 1: c.bitmap_offset = 0; break;
        default: c.bitmap_offset = in.ConsumeIntegral<std::uint32_t>(); break;
        }
        // As much room as the bitmap takes, or any, also less than its offset says.
        const std::size_t whole = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                  std::size_t{bitmap.size.width} * bitmap.size.height * 4;
        image.resize(in.ConsumeBool() ? whole : in.ConsumeIntegralInRange<std::size_t>(0, 1u << 12));
        if (!image.empty())
            std::memset(image.data(), fill, image.size());
        put(0, &c, sizeof c);
        if (c.bitmap_offset != 0) {
            put(c.bitmap_offset, &bitmap, sizeof bitmap);
            // The format as a plain number, as the compositor writes it.
            if (c.bitmap_offset <= image.size())
                put(std::size_t{c.bitmap_offset} + offsetof(spa_meta_bitmap, format), &bitmapFormat,
                    sizeof bitmapFormat);
        }
        break;
    }
    default:
        meta.type = in.ConsumeIntegral<std::uint32_t>();
        image.resize(in.ConsumeIntegralInRange<std::size_t>(0, 64));
        break;
    }
    auto block = std::make_unique<Block>(image.size());
    if (!image.empty())
        std::memcpy(block->bytes, image.data(), image.size());
    meta.size = static_cast<std::uint32_t>(image.size());
    meta.data = block->bytes;
    return block;
}

// Every pixel of the frame through the sampler's decoding: the reads stay in
// the frame's rows, and no alpha or padding byte comes through.
void ReadAll(const desktop::StreamFrame& f) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            Check(desktop::DecodeStreamPixel(f.data + y * f.stride + std::ptrdiff_t{x} * 4, f.layout) >> 24 == 0,
                  "a pixel with its top byte set");
}

struct Kept {
    desktop::StreamFrame frame;
    std::unique_ptr<Block> plane;
};

void BufferStep(FuzzedDataProvider& in, const std::optional<spa_video_info_raw>& format, std::optional<Kept>& kept) {
    const std::uint32_t maxsize = in.ConsumeIntegralInRange<std::uint32_t>(0, MaxPlane);
    const bool mapped = in.ConsumeIntegralInRange<std::uint8_t>(0, 15) != 0;
    const auto fill = in.ConsumeIntegral<std::uint8_t>();
    const bool hasChunk = in.ConsumeIntegralInRange<std::uint8_t>(0, 15) != 0;
    spa_chunk chunk{};
    chunk.offset = Size(in);
    chunk.size = Size(in);
    chunk.stride = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-16, 1 << 16) : in.ConsumeIntegral<std::int32_t>();
    chunk.flags = in.ConsumeIntegral<std::uint8_t>(); // CORRUPTED, EMPTY and others
    const auto nDatas = in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
    const auto nMetas = in.ConsumeIntegralInRange<std::uint32_t>(0, 4);

    auto plane = std::make_unique<Block>(maxsize);
    std::memset(plane->bytes, fill, maxsize);
    auto chunkBlock = std::make_unique<Block>(sizeof(spa_chunk));
    std::memcpy(chunkBlock->bytes, &chunk, sizeof chunk);
    std::unique_ptr<spa_data[]> datas(new spa_data[nDatas]{});
    for (std::uint32_t i = 0; i < nDatas; ++i) {
        datas[i].type = SPA_DATA_MemPtr;
        datas[i].maxsize = i == 0 ? maxsize : 0;
        datas[i].data = i == 0 && mapped ? plane->bytes : nullptr;
        datas[i].chunk = i == 0 && hasChunk ? reinterpret_cast<spa_chunk*>(chunkBlock->bytes) : nullptr;
    }
    std::unique_ptr<spa_meta[]> metas(new spa_meta[nMetas]{});
    std::vector<std::unique_ptr<Block>> metaBlocks;
    for (std::uint32_t i = 0; i < nMetas; ++i)
        metaBlocks.push_back(MetaStep(in, metas[i], fill));
    spa_buffer buffer{};
    buffer.n_metas = nMetas;
    buffer.metas = metas.get();
    buffer.n_datas = nDatas;
    buffer.datas = datas.get();

    const portal::BufferContents contents = portal::ReadBuffer(buffer, format ? &*format : nullptr);
    if (Tracing())
        std::fprintf(stderr, "buffer maxsize %u chunk %u+%u stride %d flags %u metas %u -> %s%s\n", maxsize,
                     chunk.offset, chunk.size, chunk.stride, chunk.flags, nMetas, contents.frame ? "frame" : "refused",
                     contents.cursor ? (contents.cursor->valid ? ", cursor" : ", invalid cursor") : "");

    if (!contents.frame) {
        // Refused: the picture before stays, and stays whole.
        if (kept)
            ReadAll(kept->frame);
        return;
    }
    const desktop::StreamFrame& f = *contents.frame;
    Check(format && nDatas > 0 && mapped && hasChunk, "a frame without a format, a plane or a chunk");
    Check(chunk.size > 0 && !(chunk.flags & (SPA_CHUNK_FLAG_CORRUPTED | SPA_CHUNK_FLAG_EMPTY)),
          "a frame from an empty or corrupted chunk");
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    Check(!header || !(header->flags & SPA_META_HEADER_FLAG_CORRUPTED), "a frame from a buffer marked corrupted");
    Check(f.layout == *portal::LayoutOf(format->format), "the frame's layout is not the format's");
    Check(f.width > 0 && f.height > 0 && static_cast<std::uint32_t>(f.width) == format->size.width &&
              static_cast<std::uint32_t>(f.height) == format->size.height,
          "a frame of no pixels, or of a size not the format's");
    Check(f.data >= plane->bytes && f.data <= plane->bytes + maxsize, "the frame does not start in its plane");
    Check(f.stride >= std::int64_t{f.width} * 4, "rows overlap");
    const std::uint64_t start = static_cast<std::uint64_t>(f.data - plane->bytes);
    const std::uint64_t end = start + std::uint64_t(f.height - 1) * std::uint64_t(f.stride) + std::uint64_t(f.width) * 4;
    Check(end <= maxsize, "a row ends past the plane's memory");
    Check(end <= std::uint64_t{chunk.offset} + chunk.size, "a row ends past what the producer wrote");
    const desktop::StreamFrame::Area shown = f.Shown();
    Check(shown.x >= 0 && shown.y >= 0 && shown.width >= 0 && shown.height >= 0 &&
              std::int64_t{shown.x} + shown.width <= f.width && std::int64_t{shown.y} + shown.height <= f.height,
          "the shown part is not inside the frame");
    ReadAll(f);
    kept = Kept{f, std::move(plane)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::optional<spa_video_info_raw> format;
    std::optional<Kept> kept;
    for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
        if (in.ConsumeIntegralInRange<std::uint8_t>(0, 3) == 0) {
            format = FormatStep(in);
            // A new format takes the buffers of the old one away.
            kept.reset();
        } else {
            BufferStep(in, format, kept);
        }
    }
    return 0;
}
