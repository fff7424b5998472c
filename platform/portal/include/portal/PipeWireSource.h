// The monitors' frames and the pointer's place in them, read from PipeWire
// streams (the ones a portal session grants), for desktop::StreamScreen.
//
// PipeWire delivers on a thread of its own. Each stream keeps the newest frame it
// brought in its buffer, and Update hands those to the sampler's thread; a frame
// shown there stays untouched until the next Update. Nothing is copied: a tick
// reads only the pixels it needs, straight from the buffer.
#pragma once

#include "desktop/StreamSource.h"
#include "portal/PortalSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace portal {

class PipeWireSource final : public desktop::StreamSource {
  public:
    // Moves the pointer to logical coordinates of a stream's monitor.
    using Mover = std::function<bool(std::uint32_t node, double logicalX, double logicalY)>;

    // Reads the streams over the PipeWire connection fd, which it takes over (-1:
    // the user's own PipeWire daemon). On failure returns nullptr with the reason.
    static std::unique_ptr<PipeWireSource> Open(int fd, const std::vector<PortalStream>& streams, Mover mover,
                                                std::string& error);
    ~PipeWireSource() override;
    PipeWireSource(const PipeWireSource&) = delete;
    PipeWireSource& operator=(const PipeWireSource&) = delete;

    bool Update() override;
    std::span<const desktop::StreamMonitor> Monitors() const override { return monitors_; }
    const desktop::StreamFrame* Frame(std::size_t monitor) const override;
    std::optional<desktop::StreamCursor> Cursor() const override { return cursor_; }
    bool MovePointer(std::size_t monitor, double logicalX, double logicalY) override;
    void BeginRead() override;
    void EndRead() override;

    struct Stream; // one monitor's, shared with PipeWire's thread
    struct Shared; // what every stream's callbacks update

  private:
    PipeWireSource() = default;

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::unique_ptr<Shared> shared_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<desktop::StreamMonitor> monitors_;
    Mover mover_;

    // The sampler's side, set by Update.
    std::vector<std::optional<desktop::StreamFrame>> frames_;
    std::optional<desktop::StreamCursor> cursor_;
    bool ended_ = false;
};

} // namespace portal
