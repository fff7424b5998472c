/*
 * Runs a private PipeWire daemon in a temporary directory and feeds it video streams, so that a
 * consumer can be tested without a desktop. Daemon writes a configuration, spawns the binary and
 * waits until its socket accepts; a descriptor connected to that socket goes to Producer::Connect,
 * which must succeed before the producer's other methods are used. A test then adds a stream,
 * links the consumer that asked for it, and sends pictures. PipeWire's callbacks run on the
 * producer's loop thread and write into Stream and Graph, so the methods touch those under the
 * loop's lock, polling with WaitFor and letting the lock go between tries.
 */
#include "PipeWireFixture.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pwtest {

// The condition is tried at least once, even with a bound of zero, and the clock is read only
// after it has failed, so one that comes true during the last sleep still counts. The bound does
// not interrupt a condition that blocks.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The daemon

namespace {

// Streams from clients, the adapter that wraps them, links made on request, the
// access module (without which a client is never let in) and a driver that
// clocks the graph.
constexpr const char* DaemonConfig = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name = support.node.driver
            node.name = Dummy-Driver
            priority.driver = 20000
        }
    }
]
)";

// Returns a connected descriptor that the caller must close, or -1. SOCK_CLOEXEC keeps it out of
// programs started later.
int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address holds a fixed array, and the comparison leaves room for the terminating zero:
    // with Linux's 108 bytes, a path of 107 characters fits and one of 108 is turned away.
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Returns true only once the socket has accepted a connection. After a failure, whatever was
// already made, the directory or a process still running, is left to the destructor.
bool Daemon::Start(const std::string& binary, std::string& error) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char dir[] = "/tmp/tivorel-pipewire-XXXXXX"; // mkdtemp makes it mode 700
    if (!mkdtemp(dir)) {
        error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    dir_ = dir;
    const std::string config = dir_ + "/daemon.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is written
    // out before the daemon starts.
    std::ofstream(config) << DaemonConfig;

    // Only what the daemon needs: none of the user's own PipeWire, D-Bus or
    // configuration reaches it.
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir_;
    // The daemon makes its socket in this directory under its core.name, pipewire-0, which is
    // where Connect looks for it.
    const std::string pipewireRuntime = "PIPEWIRE_RUNTIME_DIR=" + dir_;
    const std::string home = "HOME=" + dir_;
    // Only pointers are held here, so the strings above must live until posix_spawn has returned.
    const char* const envp[] = {"PATH=/usr/bin:/bin", runtime.c_str(), pipewireRuntime.c_str(), home.c_str(),
                                "DBUS_SESSION_BUS_ADDRESS=disabled:", nullptr};
    const char* const argv[] = {binary.c_str(), "-c", config.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = dir_ + "/daemon.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added: stdout is opened on the log first, so that
    // this copy sends stderr there too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                                    const_cast<char* const*>(envp));
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. The pid is not to be relied
    // on after a failure, and resetting it keeps Stop from signalling a stranger.
    if (spawned != 0) {
        pid_ = -1;
        error = "cannot start " + binary + ": " + std::strerror(spawned);
        return false;
    }
    bool exited = false;
    const bool up = WaitFor([&] {
        // Checked on every try, so a daemon that dies at once ends the wait early. This call also
        // reaps it, after which its pid may be reused; hence pid_ is cleared below.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            exited = true;
            return true;
        }
        // A real connection is tried, as the socket's file may exist before anyone listens on it.
        const int fd = Connect();
        if (fd < 0)
            return false;
        close(fd);
        return true;
    });
    // After a timeout pid_ is kept, so that Stop can still end the process.
    if (exited || !up) {
        if (exited)
            pid_ = -1;
        error = std::string(exited ? "the daemon exited" : "the daemon's socket never answered") + ":\n" + Log();
        return false;
    }
    return true;
}

// Gives -1 until Start has made the directory. Each call opens a new connection, which the caller
// owns.
int Daemon::Connect() const { return dir_.empty() ? -1 : ConnectTo(dir_ + "/pipewire-0"); }

// Reads the log as it stands at the moment; one that cannot be opened gives an empty text.
std::string Daemon::Log() const {
    std::ostringstream text;
    text << std::ifstream(dir_ + "/daemon.log").rdbuf();
    return text.str();
}

// The guard makes a second call do nothing, and it matters beyond that: kill with a pid of -1
// would signal every process the user may signal.
void Daemon::Stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    const bool gone = WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(10));
    // A daemon that ignores SIGTERM for ten seconds is killed outright. The wait after that may
    // block, since SIGKILL cannot be ignored, and it leaves no zombie.
    if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

Daemon::~Daemon() {
    Stop();
    if (!dir_.empty()) {
        // rmdir removes only an empty directory, so any further file that comes to be written
        // there needs its name in this list. Names that do not exist are passed over.
        for (const char* name : {"/daemon.conf", "/daemon.log", "/pipewire-0", "/pipewire-0.lock"})
            unlink((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }
}

// ---------------------------------------------------------------------------
// The producer

namespace {

// Room for the two headers and a square bitmap of four bytes a pixel: a side of 64 takes 16384
// bytes on top of the headers.
constexpr std::uint32_t CursorMetaSize(int side) {
    return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                      static_cast<std::size_t>(side) * side * 4);
}

// The pod lies in the builder's storage, so the result is good only as long as the caller's
// buffer. Size and format are single values, not ranges, so a consumer can take exactly these or
// nothing.
const spa_pod* FormatOffer(spa_pod_builder& b, const VideoFormat& format) {
    spa_rectangle size{static_cast<std::uint32_t>(format.width), static_cast<std::uint32_t>(format.height)};
    // A rate of 0/1 is PipeWire's way to say that frames come at no fixed rate.
    spa_fraction rate{0, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(format.format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
}

} // namespace

// Its address is handed to PipeWire as the callbacks' data, so it is kept behind a pointer and
// must not move while the stream lives.
struct Producer::Stream {
    pw_stream* stream = nullptr;
    spa_hook listener{};
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    VideoFormat wanted;
    // Empty until a format is agreed, and again when it is cleared. Send holds pictures back while
    // this differs from wanted.
    std::optional<VideoFormat> negotiated;
    int buffers = 0;
    std::uint64_t sequence = 0;
};

// What the registry has shown so far, with the links made here. A Seen is the callback data of its
// own listener, so the map holds pointers to keep its address fixed.
struct Producer::Graph {
    struct Seen {
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        std::uint32_t id = 0;
        std::string target; // whom the node asked to be linked to
        Graph* graph = nullptr;
    };
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    std::map<std::uint32_t, std::unique_ptr<Seen>> nodes;
    std::map<std::size_t, pw_proxy*> links; // by the producer's stream
};

namespace {

void OnStreamState(void* data, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<Producer::Stream*>(data)->state = state;
}

// Agreeing on a format is the cue to state which buffers and metadata go with it. A null param
// means that the format was cleared, which makes Send wait again.
void OnStreamParam(void* data, std::uint32_t id, const spa_pod* param) {
    auto* s = static_cast<Producer::Stream*>(data);
    if (id != SPA_PARAM_Format)
        return;
    spa_video_info_raw info{};
    if (!param || spa_format_video_raw_parse(param, &info) < 0) {
        s->negotiated.reset();
        return;
    }
    const VideoFormat format{static_cast<int>(info.size.width), static_cast<int>(info.size.height),
                             info.format};
    // Four bytes a pixel: 1024 by 768 gives a stride of 4096 and a buffer of 3145728 bytes.
    const int stride = format.width * 4;
    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[4];
    // Four buffers by preference, from two to eight, each a single block of shared memory.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * format.height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
    // Metadata has to be asked for here; Send fills in only the kinds it finds on a buffer. The
    // same goes for the crop and the cursor below.
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    // Leaves space for a bitmap of 64 by 64, although Send writes only the cursor's id and
    // position.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size, SPA_POD_Int(CursorMetaSize(64))));
    pw_stream_update_params(s->stream, params, 4);
    s->negotiated = format;
    s->buffers = 0;
}

// Buffers() reports the balance of these two.
void OnAddBuffer(void* data, pw_buffer*) { ++static_cast<Producer::Stream*>(data)->buffers; }
void OnRemoveBuffer(void* data, pw_buffer*) { --static_cast<Producer::Stream*>(data)->buffers; }

// The listener keeps a pointer to this table, so it lives at namespace scope. Handlers left null
// are not called.
const pw_stream_events StreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStreamState;
    events.param_changed = OnStreamParam;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    return events;
}();

// An event without properties leaves the target learnt earlier. If a node carries both keys, the
// one tried last, node.target, stands.
void OnNodeInfo(void* data, const pw_node_info* info) {
    auto* seen = static_cast<Producer::Graph::Seen*>(data);
    if (!info->props)
        return;
    // PipeWire 0.3.65 writes the id a stream connects to as node.target; later
    // versions as target.object.
    for (const char* key : {PW_KEY_TARGET_OBJECT, "node.target"})
        if (const char* target = spa_dict_lookup(info->props, key))
            seen->target = target;
}

const pw_node_events NodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = OnNodeInfo;
    return events;
}();

// The registry announces the objects that exist already as well as new ones. Nodes are bound
// because their target is read from the info event, which only a bound proxy receives.
void OnGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict*) {
    auto* graph = static_cast<Producer::Graph*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
        return;
    auto seen = std::make_unique<Producer::Graph::Seen>();
    seen->id = id;
    seen->graph = graph;
    seen->proxy = static_cast<pw_proxy*>(pw_registry_bind(graph->registry, id, type, PW_VERSION_NODE, 0));
    if (!seen->proxy)
        return;
    // Moving the pointer into the map does not move the object, so the address given here stays
    // right.
    pw_proxy_add_object_listener(seen->proxy, &seen->listener, &NodeEvents, seen.get());
    graph->nodes[id] = std::move(seen);
}

// Objects other than nodes are not in the map and are passed over. The hook goes before its proxy,
// and both before erase frees the Seen that holds them. A stale entry could otherwise be taken for
// a consumer.
void OnGlobalRemove(void* data, std::uint32_t id) {
    auto* graph = static_cast<Producer::Graph*>(data);
    const auto found = graph->nodes.find(id);
    if (found == graph->nodes.end())
        return;
    spa_hook_remove(&found->second->listener);
    pw_proxy_destroy(found->second->proxy);
    graph->nodes.erase(found);
}

const pw_registry_events RegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    events.global_remove = OnGlobalRemove;
    return events;
}();

// The loop's lock for a scope.
class Lock {
  public:
    // Callbacks already run with this lock held, so they take none. It must not be held across a
    // whole WaitFor, or the loop's thread could not bring about what is waited for.
    explicit Lock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Lock() { pw_thread_loop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pw_thread_loop* loop_;
};

} // namespace

// Defaulted here, where Stream and Graph are complete types, as the pointers that own them
// require.
Producer::Producer() = default;

// Takes over the descriptor in every case: it is closed here if the loop cannot be set up, and
// otherwise belongs to PipeWire, which closes it on error or disconnect. After a failure the
// destructor clears up whatever exists.
bool Producer::Connect(int fd, std::string& error) {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("test-producer", nullptr);
    context_ = loop_ ? pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0) : nullptr;
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        close(fd);
        error = "cannot set up the producer's PipeWire loop";
        return false;
    }
    // The loop's thread is running by now, so the rest needs the lock. It also holds back the
    // registry's events until graph_ is complete.
    Lock lock(loop_);
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
    if (!core_) {
        error = "the producer cannot connect to the daemon";
        return false;
    }
    graph_ = std::make_unique<Graph>();
    graph_->registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(graph_->registry, &graph_->registryListener, &RegistryEvents, graph_.get());
    return true;
}

// The thread is stopped first, without the lock; after that no callback can run and none of the
// rest needs locking. Then each object goes before the one it was made from: proxies and streams,
// core, context, loop.
Producer::~Producer() {
    if (loop_)
        pw_thread_loop_stop(loop_);
    if (graph_) {
        for (auto& [stream, link] : graph_->links)
            pw_proxy_destroy(link);
        for (auto& [id, seen] : graph_->nodes) {
            spa_hook_remove(&seen->listener);
            pw_proxy_destroy(seen->proxy);
        }
        if (graph_->registry) {
            spa_hook_remove(&graph_->registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(graph_->registry));
        }
    }
    for (auto& s : streams_)
        if (s->stream)
            pw_stream_destroy(s->stream);
    if (core_)
        pw_core_disconnect(core_);
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
}

// Returns the index by which the other methods know the stream. It stays valid because entries are
// never taken out of streams_.
std::size_t Producer::AddStream(const VideoFormat& format) {
    Lock lock(loop_);
    auto s = std::make_unique<Stream>();
    s->wanted = format;
    s->stream = pw_stream_new(core_, "test-monitor",
                              pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_add_listener(s->stream, &s->listener, &StreamEvents, s.get());
    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* offer = FormatOffer(b, format);
    // Clocked by the daemon's driver, where a compositor's stream drives the
    // graph itself: every cycle takes the next queued buffer, so buffers queued
    // in a row all go out. A driving stream's buffers queued in a row were left
    // waiting for a trigger that never came.
    pw_stream_connect(s->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, &offer, 1);
    streams_.push_back(std::move(s));
    return streams_.size() - 1;
}

// The daemon assigns the id some time after the connect. The lock is taken anew in each try, so
// the loop's thread can receive the answer in between.
std::optional<std::uint32_t> Producer::Node(std::size_t stream) {
    std::uint32_t node = SPA_ID_INVALID;
    WaitFor([&] {
        Lock lock(loop_);
        node = pw_stream_get_node_id(streams_[stream]->stream);
        return node != SPA_ID_INVALID;
    });
    if (node == SPA_ID_INVALID)
        return std::nullopt;
    return node;
}

// Does what a session manager would do on a desktop: the daemon's configuration starts none, so
// nodes are not linked by themselves. The consumer must already have connected, naming the node's
// id as its target, for example "44" for node 44.
bool Producer::LinkConsumer(std::size_t stream, std::string& error) {
    const auto node = Node(stream);
    if (!node) {
        error = "the producer's stream got no node";
        return false;
    }
    std::optional<std::uint32_t> consumer;
    WaitFor([&] {
        Lock lock(loop_);
        // Should several nodes ask for the same target, the highest id wins, as the map runs in
        // ascending order and each match overwrites the last.
        for (const auto& [id, seen] : graph_->nodes)
            if (seen->target == std::to_string(*node))
                consumer = id;
        return consumer.has_value();
    });
    if (!consumer) {
        error = "no consumer asked for node " + std::to_string(*node);
        return false;
    }
    Lock lock(loop_);
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", *node);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", *consumer);
    // The proxy comes back at once, while the daemon makes the link later. True thus means that
    // the link was asked for; Send waits until the stream is in fact streaming.
    auto* link = static_cast<pw_proxy*>(
        pw_core_create_object(core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    if (!link) {
        error = "cannot ask for a link";
        return false;
    }
    graph_->links[stream] = link;
    return true;
}

// A link made through the factory lives as long as its maker's proxy of it.
void Producer::Unlink(std::size_t stream) {
    Lock lock(loop_);
    const auto found = graph_->links.find(stream);
    if (found == graph_->links.end())
        return;
    pw_proxy_destroy(found->second);
    graph_->links.erase(found);
}

// Waits for a stream in the right state and a free buffer, then fills and queues it within one
// hold of the lock, so that nothing can change between the check and the queueing.
bool Producer::Send(std::size_t stream, const Picture& picture, std::string& error) {
    Stream& s = *streams_[stream];
    const bool sent = WaitFor([&] {
        Lock lock(loop_);
        // After Renegotiate this holds until the consumer has agreed to the new format, so no
        // picture goes out in the old one.
        if (s.state != PW_STREAM_STATE_STREAMING || s.negotiated != s.wanted)
            return false;
        // Null while no buffer is free; the next try asks again.
        pw_buffer* b = pw_stream_dequeue_buffer(s.stream);
        if (!b)
            return false;
        spa_buffer* buffer = b->buffer;
        spa_data& d = buffer->datas[0];
        const VideoFormat& format = *s.negotiated;
        const std::size_t stride = static_cast<std::size_t>(format.width) * 4;
        auto* bytes = static_cast<std::uint8_t*>(d.data);
        // Writes whole pixels only and stops at the end of the picture or of the mapped memory,
        // whichever comes first. A picture of 4 by 2 has 32 bytes, so i runs from 0 to 28.
        for (std::size_t i = 0; i + 4 <= stride * static_cast<std::size_t>(format.height) && i + 4 <= d.maxsize;
             i += 4)
            std::memcpy(bytes + i, &picture.colour, 4);
        // These values may contradict the pixels on purpose, to show a consumer a bad chunk. A
        // negative size or stride stands for the true one: for 4 by 2, -1 gives a size of 32,
        // while 0 is sent as 0.
        d.chunk->offset = picture.chunkOffset;
        d.chunk->size = picture.chunkSize >= 0 ? static_cast<std::uint32_t>(picture.chunkSize)
                                               : static_cast<std::uint32_t>(stride * format.height);
        d.chunk->stride = picture.chunkStride >= 0 ? picture.chunkStride : static_cast<std::int32_t>(stride);
        d.chunk->flags = picture.chunkFlags;
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
            header->flags = picture.headerFlags;
            // Counts up before use, so a stream's first header carries 1.
            header->seq = ++s.sequence;
            header->pts = -1;
        }
        if (auto* crop = static_cast<spa_meta_region*>(
                spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
            crop->region.position.x = picture.cropX;
            crop->region.position.y = picture.cropY;
            // SPA takes a region with no width or no height as not valid, so zeros here mean no
            // crop.
            crop->region.size.width = static_cast<std::uint32_t>(picture.cropWidth);
            crop->region.size.height = static_cast<std::uint32_t>(picture.cropHeight);
        }
        if (auto* cursor = static_cast<spa_meta_cursor*>(
                spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
            // In SPA an id of 0 means that the cursor data is not valid.
            cursor->id = picture.cursorId;
            cursor->flags = 0;
            cursor->position.x = picture.cursorX;
            cursor->position.y = picture.cursorY;
            cursor->hotspot.x = cursor->hotspot.y = 0;
            cursor->bitmap_offset = 0; // the same bitmap as before
        }
        pw_stream_queue_buffer(s.stream, b);
        return true;
    });
    // The reason is read under a new lock after the wait, so it tells the state at that moment and
    // not at the last try.
    if (!sent) {
        Lock lock(loop_);
        error = std::string("no free buffer to send, stream ") + pw_stream_state_as_string(s.state) +
                (s.negotiated == s.wanted ? "" : ", not yet in the format asked for");
    }
    return sent;
}

// Returns before anything is agreed: the new format arrives later through OnStreamParam. Changing
// wanted under the same lock as the offer makes Send hold back from here on.
void Producer::Renegotiate(std::size_t stream, const VideoFormat& format) {
    Lock lock(loop_);
    Stream& s = *streams_[stream];
    s.wanted = format;
    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* offer = FormatOffer(b, format);
    pw_stream_update_params(s.stream, &offer, 1);
}

// The entry stays with a null stream, so other indices keep their meaning, and a second call does
// nothing. Node, Send and Renegotiate use the stream itself and are not for a removed index.
void Producer::RemoveStream(std::size_t stream) {
    Lock lock(loop_);
    Stream& s = *streams_[stream];
    if (s.stream) {
        // Taken off first, so that destroying the stream calls no handler.
        spa_hook_remove(&s.listener);
        pw_stream_destroy(s.stream);
        s.stream = nullptr;
    }
}

int Producer::Buffers(std::size_t stream) {
    Lock lock(loop_);
    return streams_[stream]->buffers;
}

} // namespace pwtest
