// What the X11Screen files share about talking to the server: owning replies,
// counting errors and comparing sequence numbers.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace desktop::x11 {

// Whether the server generated something (an event) after it had processed our
// request number `request`: it tags each event with the last request of ours it
// had handled then. Sequence numbers wrap at 2^32.
inline bool NotBefore(std::uint32_t eventSequence, std::uint32_t request) {
    return static_cast<std::int32_t>(eventSequence - request) >= 0;
}

// Errors from replies and from the event queue end here: counted, never ignored.
inline void CountAndFree(xcb_generic_error_t* error, std::uint64_t& count) {
    if (!error)
        return;
    ++count;
    std::free(error);
}

template <typename T> struct FreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

} // namespace desktop::x11
