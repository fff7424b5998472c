#pragma once
// What every part of the probe needs of xcb: replies that free themselves,
// interned atoms, a round trip, and the way out on a failure.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace latency {

// A failure of the run: the message on stderr, exit status 1.
[[noreturn]] void Fail(const std::string& message);

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name);

} // namespace latency
