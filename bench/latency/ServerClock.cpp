/*
 * Obtains timestamps from the X server through a property of a 1x1 input-only window. Stamp clears
 * sent_ and queues the append without flushing; Notice must then be handed the incoming events to
 * fill sent_ again.
 */
#include "latency/ServerClock.h"

#include "latency/Xcb.h"

namespace latency {

ServerClock::ServerClock(xcb_connection_t* c, xcb_window_t root) : c_(c), window_(xcb_generate_id(c)) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    atom_ = Atom(c_, "_TIVOREL_LATENCY_CLOCK");
}

void ServerClock::Stamp() {
    sent_.reset();
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, atom_, XCB_ATOM_STRING, 8, 0, nullptr);
}

void ServerClock::Notice(const xcb_generic_event_t* e) {
    // The top bit only marks events made by SendEvent.
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return;
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
    if (p->window == window_ && p->atom == atom_)
        sent_ = p->time;
}

} // namespace latency
