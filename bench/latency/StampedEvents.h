#pragma once
// The connection's events, each stamped with the time it was taken from the
// socket. Waiting is poll() on the socket, so an event that comes while we wait
// is stamped when it arrives. One that comes while we wait for a reply
// (GetImage, a round trip) is stamped as soon as that reply is in: late by at
// most that wait, which is short, as we read small rectangles.
#include "latency/Clock.h"
#include "latency/Xcb.h"

#include <xcb/xcb.h>

#include <deque>

namespace latency {

struct Stamped {
    Reply<xcb_generic_event_t> event;
    Clock::time_point at; // no earlier than its arrival
};

class StampedEvents {
  public:
    explicit StampedEvents(xcb_connection_t* c) : c_(c) {}

    // Stamps whatever xcb has already read, without touching the socket.
    void TakeQueued();

    // Waits for at least one event until the deadline; false when none came.
    bool Wait(Clock::time_point deadline);

    bool Empty() const { return queue_.empty(); }
    Stamped Pop();
    const std::deque<Stamped>& Pending() const { return queue_; }

    // A GetInputFocus round trip: whatever came before its reply is queued, stamped.
    void RoundTrip();

  private:
    xcb_connection_t* c_;
    std::deque<Stamped> queue_;
};

} // namespace latency
