/*
 * Moves events from xcb into a queue of our own, each with the time it was taken. Wait fills the
 * queue and Pop empties it from the front, so order of arrival is kept; Pop needs a queue that is
 * not empty.
 */
#include "latency/StampedEvents.h"

#include <poll.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace latency {

void StampedEvents::TakeQueued() {
    const Clock::time_point now = Clock::now();
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_))
        queue_.push_back({Reply<xcb_generic_event_t>(e), now});
}

bool StampedEvents::Wait(Clock::time_point deadline) {
    // Events xcb has already read would not wake poll, so they are taken first; they count even
    // when the deadline has passed.
    TakeQueued();
    while (queue_.empty()) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        // Rounded up, as 0.3 ms left would otherwise become a poll of 0 and a busy loop.
        const int ms = static_cast<int>(std::ceil(Ms(left)));
        const int ready = poll(&p, 1, ms);
        const Clock::time_point now = Clock::now();
        if (ready > 0) {
            // One read from the socket; the rest of what it brought is queued.
            if (xcb_generic_event_t* e = xcb_poll_for_event(c_))
                queue_.push_back({Reply<xcb_generic_event_t>(e), now});
            while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_))
                queue_.push_back({Reply<xcb_generic_event_t>(e), now});
        }
        if (xcb_connection_has_error(c_))
            Fail("the X connection broke");
    }
    return true;
}

Stamped StampedEvents::Pop() {
    Stamped s = std::move(queue_.front());
    queue_.pop_front();
    return s;
}

void StampedEvents::RoundTrip() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    TakeQueued();
}

} // namespace latency
