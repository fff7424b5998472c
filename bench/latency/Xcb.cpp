/*
 * Turns names into atoms with one blocking round trip each, and ends the process on failure.
 */
#include "latency/Xcb.h"

#include <cstdio>
#include <cstring>

namespace latency {

void Fail(const std::string& message) {
    std::fprintf(stderr, "latency_probe: %s\n", message.c_str());
    std::exit(1);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // With only_if_exists 0 the server creates an unknown name.
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    if (!r)
        Fail(std::string("no atom ") + name);
    return r->atom;
}

} // namespace latency
