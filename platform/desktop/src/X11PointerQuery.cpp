#include "X11PointerQuery.h"

#include <xcb/xcbext.h> // xcb_poll_for_reply, xcb_discard_reply

namespace desktop::x11 {

xcb_query_pointer_cookie_t PointerQuery::Ask(std::uint32_t root) {
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection_, root);
    sequence_ = cookie.sequence;
    movedSince_ = false;
    return cookie;
}

PointerQuery::Answer PointerQuery::Await(xcb_query_pointer_cookie_t cookie) {
    xcb_generic_error_t* e = nullptr;
    Answer answer(xcb_query_pointer_reply(connection_, cookie, &e));
    CountAndFree(e, errors_);
    return answer;
}

void PointerQuery::AskForNextTick(std::uint32_t root) {
    Drop();
    Ask(root);
    inFlight_ = true;
    xcb_flush(connection_);
}

// Sent a tick ago, the answer is as a rule among what the tick's first read of
// the socket brought; only when it is not in yet does this wait.
PointerQuery::Answer PointerQuery::TakeAnswer() {
    if (!inFlight_)
        return nullptr;
    inFlight_ = false;
    void* reply = nullptr;
    xcb_generic_error_t* e = nullptr;
    Answer answer;
    if (xcb_poll_for_reply(connection_, sequence_, &reply, &e))
        answer.reset(static_cast<xcb_query_pointer_reply_t*>(reply));
    else
        answer.reset(xcb_query_pointer_reply(connection_, xcb_query_pointer_cookie_t{sequence_}, &e));
    CountAndFree(e, errors_);
    return answer;
}

void PointerQuery::Drop() {
    if (inFlight_) {
        xcb_discard_reply(connection_, sequence_);
        inFlight_ = false;
    }
}

void PointerQuery::NoteRawMotion(std::uint32_t eventSequence) {
    if (NotBefore(eventSequence, sequence_))
        movedSince_ = true;
}

} // namespace desktop::x11
