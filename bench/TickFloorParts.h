// What bench/TickFloor.cpp and bench/TickFloorQt.cpp do alike, so that their
// rows differ only in the loop around it: the 1 ms timerfd, and the pointer
// query sent every other tick and its answer read, without waiting, on the
// tick after, as a resting Tivorel does.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tick_floor {

inline double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A non-blocking timerfd firing every millisecond.
inline int MillisecondTimer() {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_nsec = 1'000'000;
    period.it_value = period.it_interval;
    timerfd_settime(timer, 0, &period, nullptr);
    return timer;
}

// Takes the timer's expiries; false when it has not fired.
inline bool TakeExpiries(int timer) {
    std::uint64_t expiries = 0;
    return read(timer, &expiries, sizeof expiries) == static_cast<ssize_t>(sizeof expiries);
}

class PointerQueries {
  public:
    PointerQueries(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {}

    void Tick() {
        if (asked_) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(connection_, sequence_, &reply, &error))
                reply = xcb_query_pointer_reply(connection_, xcb_query_pointer_cookie_t{sequence_}, &error);
            std::free(reply);
            std::free(error);
            asked_ = false;
        } else {
            sequence_ = xcb_query_pointer(connection_, root_).sequence;
            xcb_flush(connection_);
            asked_ = true;
        }
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    bool asked_ = false;
    unsigned int sequence_ = 0;
};

} // namespace tick_floor
