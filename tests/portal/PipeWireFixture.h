// A PipeWire daemon of the test's own, and a producer of video streams on it
// that plays the compositor's part: it offers shared-memory (MemFd) buffers with
// the header, crop and cursor metadata, fills each buffer as a test says, and
// can change its format while streaming.
//
// No session manager runs: the producer links each of its streams to the
// consumer node that asked for it by id, as a session manager would.
#pragma once

#include <spa/param/video/raw.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace pwtest {

// Polls a condition until it holds or the bound has passed; true when it held.
// The bound only catches a hang: what is waited for comes in milliseconds.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20));

// The `pipewire` binary on a private runtime folder (mode 700), with only the
// modules that streams and links need; stopped by its pid.
class Daemon {
  public:
    Daemon() = default;
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool Start(const std::string& binary, std::string& error);
    // A new connection to the daemon's socket, for pw_context_connect_fd.
    int Connect() const;
    // What the daemon said on stderr, for a failure's message.
    std::string Log() const;
    // Ends it (SIGTERM, then SIGKILL after 10 s) and waits for it.
    void Stop();

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

// What the producer writes into the next buffer of a stream.
struct Picture {
    std::uint32_t colour = 0; // every pixel's 32 bits
    // The chunk: -1 means what a whole picture has (its size, a row's bytes).
    std::int64_t chunkSize = -1;
    std::uint32_t chunkOffset = 0;
    std::int32_t chunkStride = -1;
    std::int32_t chunkFlags = 0;
    std::uint32_t headerFlags = 0;
    // The shown part; all zero: none (an invalid region).
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    // The cursor metadata, always written, as the compositor does; id 0 is
    // invalid: the pointer is not on this monitor.
    std::uint32_t cursorId = 0;
    int cursorX = 0, cursorY = 0;
};

struct VideoFormat {
    int width = 64;
    int height = 48;
    spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
    bool operator==(const VideoFormat&) const = default;
};

class Producer {
  public:
    Producer();
    ~Producer();
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Connects over fd, which it takes over.
    bool Connect(int fd, std::string& error);
    // Starts offering a stream of that format; returns its index.
    std::size_t AddStream(const VideoFormat& format);
    // The stream's node, once PipeWire has made it.
    std::optional<std::uint32_t> Node(std::size_t stream);
    // Links the stream to the consumer node whose target is the stream's node.
    bool LinkConsumer(std::size_t stream, std::string& error);
    // Waits for a free buffer of the stream's newest format, fills it and queues it.
    bool Send(std::size_t stream, const Picture& picture, std::string& error);
    // Offers only the new format: the link negotiates it afresh.
    void Renegotiate(std::size_t stream, const VideoFormat& format);
    // Takes the link LinkConsumer made away, as the end of the session manager
    // that made it does; both streams stay.
    void Unlink(std::size_t stream);
    // Ends the stream, and its node with it, as a compositor does when its
    // session ends.
    void RemoveStream(std::size_t stream);
    // How many buffers the negotiation gave the stream.
    int Buffers(std::size_t stream);

    struct Stream;
    struct Graph; // the nodes seen on the registry, and the links made

  private:
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::unique_ptr<Graph> graph_;
    std::vector<std::unique_ptr<Stream>> streams_;
};

} // namespace pwtest
