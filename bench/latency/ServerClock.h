#pragma once
// The X server's own clock, in whole ms, at our request and at the program's
// answer: a check on our stamps that no scheduling of ours can delay. An empty
// append to a property of an unmapped window of ours, sent just before the
// change, comes back as a PropertyNotify carrying the server's time then; a
// damage report carries the time it was made.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace latency {

class ServerClock {
  public:
    ServerClock(xcb_connection_t* c, xcb_window_t root);

    // Queues the stamp's request; what an earlier one brought is forgotten.
    void Stamp();

    // Keeps the server's time of our stamp, when e brings it.
    void Notice(const xcb_generic_event_t* e);

    // The server's time at the last stamp, once its answer has come.
    std::optional<uint32_t> Sent() const { return sent_; }

  private:
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_atom_t atom_;
    std::optional<uint32_t> sent_;
};

} // namespace latency
