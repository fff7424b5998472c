#include "portal/PipeWireSource.h"

#include "BufferIntake.h"
#include "StreamFormat.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace portal {

// Everything here is touched with the thread loop's lock held: by PipeWire's
// callbacks on its thread, and by Update on the sampler's.
struct PipeWireSource::Shared {
    std::uint64_t frames = 0;  // numbers every new picture
    std::uint64_t reports = 0; // numbers every cursor report
    bool ended = false;
    spa_hook coreListener{};
    // The compositor's node of each monitor, set once before any stream runs.
    // One that goes away ends the session, although our stream of it only
    // falls idle.
    std::vector<std::uint32_t> nodes;
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
};

struct PipeWireSource::Stream {
    Shared* shared = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_video_info_raw format{};
    bool formatKnown = false;
    bool streamed = false; // has been STREAMING once

    pw_buffer* newest = nullptr; // the newest picture
    pw_buffer* shown = nullptr;  // the picture the sampler reads until the next Update
    desktop::StreamFrame newestFrame;
    // The shown picture's buffer went away: the sampler must not read it. Set
    // with the lock held; read also without it, by Frame.
    std::atomic<bool> shownGone = false;

    bool cursorKnown = false;
    int cursorX = 0; // in the buffer
    int cursorY = 0;
    std::uint64_t cursorReport = 0;
};

namespace {

// Mutter offers room for cursors up to 384 pixels square and nothing smaller, so
// a reader that offers less gets no cursor at all.
constexpr int MaxCursorSide = 384;

constexpr std::uint32_t CursorMetaSize(int side) {
    return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                      static_cast<std::size_t>(side) * side * 4);
}

// Raw video in one of the four 32-bit layouts the sampler reads, any size and rate.
const spa_pod* FormatOffer(spa_pod_builder& b) {
    spa_rectangle size{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction rate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
}

void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* s = static_cast<PipeWireSource::Stream*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    const std::optional<spa_video_info_raw> info = ParseStreamFormat(param);
    if (!info) {
        s->formatKnown = false;
        return;
    }
    s->format = *info;
    s->formatKnown = true;
    // Buffers in memory the sampler can read (not DMA-BUF, which would need a
    // GPU to read back), with the crop and the pointer's place.
    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64), CursorMetaSize(1), CursorMetaSize(MaxCursorSide))));
    pw_stream_update_params(s->stream, params, 4);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* s = static_cast<PipeWireSource::Stream*>(data);
    switch (state) {
    case PW_STREAM_STATE_STREAMING:
        s->streamed = true;
        break;
    case PW_STREAM_STATE_PAUSED:
        // Once it has streamed, a stream pauses only when its link to the
        // compositor's node is gone: the session manager that made the link
        // ended (taking its links along), or the node itself went. PipeWire
        // takes the buffers first, and nothing links the stream again, so the
        // last picture and pointer would stand for ever. A new format keeps it
        // streaming, and a quiet desktop (frames come only on damage) too.
        if (s->streamed)
            s->shared->ended = true;
        break;
    case PW_STREAM_STATE_ERROR:       // a stream that fails
    case PW_STREAM_STATE_UNCONNECTED: // or lost PipeWire brings no more
        s->shared->ended = true;
        break;
    case PW_STREAM_STATE_CONNECTING:
        break;
    }
}

// Takes every buffer that came: each may report the pointer, and those with a
// picture replace the newest one; empty ones (a pointer move alone) go back at once.
void OnProcess(void* data) {
    auto* s = static_cast<PipeWireSource::Stream*>(data);
    while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
        const BufferContents contents = ReadBuffer(*b->buffer, s->formatKnown ? &s->format : nullptr);
        if (contents.cursor) {
            s->cursorKnown = contents.cursor->valid;
            s->cursorX = contents.cursor->x;
            s->cursorY = contents.cursor->y;
            s->cursorReport = ++s->shared->reports;
        }
        // A buffer without a picture goes back at once; the picture before it
        // stays the newest.
        if (!contents.frame) {
            pw_stream_queue_buffer(s->stream, b);
            continue;
        }
        if (s->newest && s->newest != s->shown)
            pw_stream_queue_buffer(s->stream, s->newest);
        s->newest = b;
        s->newestFrame = *contents.frame;
        s->newestFrame.sequence = ++s->shared->frames;
    }
}

// A new format takes the old buffers away, also the one the sampler shows; so
// does the end of the stream's link, just before the stream pauses.
void OnRemoveBuffer(void* data, pw_buffer* buffer) {
    auto* s = static_cast<PipeWireSource::Stream*>(data);
    if (buffer == s->newest)
        s->newest = nullptr;
    if (buffer == s->shown) {
        s->shown = nullptr;
        s->shownGone = true;
    }
}

const pw_stream_events StreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.remove_buffer = OnRemoveBuffer;
    events.process = OnProcess;
    return events;
}();

void OnCoreError(void* data, uint32_t id, int, int, const char*) {
    if (id == PW_ID_CORE)
        static_cast<PipeWireSource::Shared*>(data)->ended = true;
}

const pw_core_events CoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
}();

void OnGlobalRemoved(void* data, uint32_t id) {
    auto* shared = static_cast<PipeWireSource::Shared*>(data);
    if (std::find(shared->nodes.begin(), shared->nodes.end(), id) != shared->nodes.end())
        shared->ended = true;
}

// Holds the thread loop's lock for as long as it lives.
class LoopLock {
  public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pw_thread_loop* loop_;
};

const pw_registry_events RegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = OnGlobalRemoved;
    return events;
}();

} // namespace

std::unique_ptr<PipeWireSource> PipeWireSource::Open(int fd, const std::vector<PortalStream>& streams,
                                                     Mover mover, std::string& error) {
    pw_init(nullptr, nullptr);
    std::unique_ptr<PipeWireSource> source(new PipeWireSource);
    source->mover_ = std::move(mover);
    source->shared_ = std::make_unique<Shared>();
    source->loop_ = pw_thread_loop_new("tivorel-streams", nullptr);
    if (!source->loop_) {
        if (fd >= 0)
            close(fd);
        error = "cannot start PipeWire's thread";
        return nullptr;
    }
    source->context_ = pw_context_new(pw_thread_loop_get_loop(source->loop_), nullptr, 0);
    if (!source->context_ || pw_thread_loop_start(source->loop_) < 0) {
        if (fd >= 0)
            close(fd);
        error = "cannot set up PipeWire";
        return nullptr;
    }
    {
        // Released before source, whose destructor stops the loop, on every way out.
        const LoopLock lock(source->loop_);
        // pw_context_connect_fd owns the descriptor from here, also on failure.
        source->core_ = fd >= 0 ? pw_context_connect_fd(source->context_, fd, nullptr, 0)
                                : pw_context_connect(source->context_, nullptr, 0);
        if (!source->core_) {
            error = "cannot connect to PipeWire";
            return nullptr;
        }
        pw_core_add_listener(source->core_, &source->shared_->coreListener, &CoreEvents,
                             source->shared_.get());
        for (const PortalStream& granted : streams)
            source->shared_->nodes.push_back(granted.node);
        source->shared_->registry = pw_core_get_registry(source->core_, PW_VERSION_REGISTRY, 0);
        if (source->shared_->registry)
            pw_registry_add_listener(source->shared_->registry, &source->shared_->registryListener,
                                     &RegistryEvents, source->shared_.get());
        for (const PortalStream& granted : streams) {
            auto stream = std::make_unique<Stream>();
            stream->shared = source->shared_.get();
            stream->stream =
                pw_stream_new(source->core_, "tivorel",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
            if (!stream->stream) {
                error = "cannot make a PipeWire stream";
                return nullptr;
            }
            pw_stream_add_listener(stream->stream, &stream->listener, &StreamEvents, stream.get());
            std::uint8_t storage[1024];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
            const spa_pod* offer = FormatOffer(b);
            const auto flags =
                static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
            if (pw_stream_connect(stream->stream, PW_DIRECTION_INPUT, granted.node, flags, &offer, 1) < 0) {
                error = "cannot connect to the stream of node " + std::to_string(granted.node);
                return nullptr;
            }
            source->streams_.push_back(std::move(stream));
            source->monitors_.push_back(granted.monitor);
        }
    }
    source->frames_.resize(source->streams_.size());
    return source;
}

PipeWireSource::~PipeWireSource() {
    if (loop_)
        pw_thread_loop_stop(loop_);
    for (auto& stream : streams_)
        if (stream->stream)
            pw_stream_destroy(stream->stream);
    if (shared_ && shared_->registry) {
        spa_hook_remove(&shared_->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(shared_->registry));
    }
    if (core_)
        pw_core_disconnect(core_);
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
}

// Hands the newest pictures over, giving back the ones shown until now, and
// takes the newest cursor report that lies on its monitor's picture: the stream
// of a monitor the pointer left may keep its last report.
bool PipeWireSource::Update() {
    if (ended_)
        return false;
    pw_thread_loop_lock(loop_);
    if (shared_->ended) {
        pw_thread_loop_unlock(loop_);
        ended_ = true;
        frames_.assign(frames_.size(), std::nullopt);
        cursor_.reset();
        return false;
    }
    std::optional<desktop::StreamCursor> newest;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        Stream& s = *streams_[i];
        if (s.newest != s.shown) {
            if (s.shown)
                pw_stream_queue_buffer(s.stream, s.shown);
            s.shown = s.newest;
            frames_[i] = s.newestFrame;
            s.shownGone = false;
        }
        if (!s.cursorKnown || !frames_[i] || s.shownGone)
            continue;
        const desktop::StreamFrame::Area shown = frames_[i]->Shown();
        const int x = s.cursorX - shown.x;
        const int y = s.cursorY - shown.y;
        if (x < 0 || y < 0 || x >= shown.width || y >= shown.height)
            continue;
        if (!newest || s.cursorReport > newest->sequence)
            newest = desktop::StreamCursor{i, x, y, s.cursorReport};
    }
    pw_thread_loop_unlock(loop_);
    if (newest)
        cursor_ = newest;
    return true;
}

const desktop::StreamFrame* PipeWireSource::Frame(std::size_t monitor) const {
    if (monitor >= frames_.size() || !frames_[monitor] || streams_[monitor]->shownGone)
        return nullptr;
    return &*frames_[monitor];
}

// The loop's lock keeps PipeWire's thread from taking buffers away; a tick's
// reads hold it for microseconds.
void PipeWireSource::BeginRead() {
    if (loop_)
        pw_thread_loop_lock(loop_);
}

void PipeWireSource::EndRead() {
    if (loop_)
        pw_thread_loop_unlock(loop_);
}

bool PipeWireSource::MovePointer(std::size_t monitor, double logicalX, double logicalY) {
    return !ended_ && monitor < shared_->nodes.size() && mover_ &&
           mover_(shared_->nodes[monitor], logicalX, logicalY);
}

} // namespace portal
