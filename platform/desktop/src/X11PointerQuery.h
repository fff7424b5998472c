// Where the core pointer is, and the query for it that may be on its way. How
// a tick uses them is X11Screen::CursorPos's business; this keeps the rules of
// the query itself: one at most in flight, its answer read once, and a raw
// motion after it making that answer old news.
#pragma once

#include "XcbReplies.h"
#include "desktop/Screen.h" // POINT

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace desktop::x11 {

class PointerQuery {
  public:
    using Answer = Reply<xcb_query_pointer_reply_t>;

    // errors counts the X errors the answers bring.
    PointerQuery(xcb_connection_t* connection, std::uint64_t& errors)
        : connection_(connection), errors_(errors) {}
    PointerQuery(const PointerQuery&) = delete;
    PointerQuery& operator=(const PointerQuery&) = delete;

    // Starts a tick; returns whether the tick before learnt the position from the
    // server.
    bool BeginTick() {
        const bool learntLastTick = learntThisTick_;
        learntThisTick_ = false;
        return learntLastTick;
    }

    // A query sent now, for this tick to wait on. Raw motions from now on are news
    // to its answer.
    xcb_query_pointer_cookie_t Ask(std::uint32_t root);
    // The answer to Ask's query, waited for.
    Answer Await(xcb_query_pointer_cookie_t cookie);

    // A query sent now and flushed, for the next tick to read; drops the one before.
    void AskForNextTick(std::uint32_t root);
    // The answer to the query AskForNextTick sent, if one is on its way: taken
    // from what was already read when it is in, else waited for. Null when none
    // was on its way or it failed.
    Answer TakeAnswer();
    bool InFlight() const { return inFlight_; }
    // Forgets the query on its way, if any, so that its answer is thrown away.
    void Drop();

    // A raw motion that the server sent after handling our request number
    // eventSequence.
    void NoteRawMotion(std::uint32_t eventSequence);
    // A raw motion came after the last query: its answer, or the position it
    // gave, may be out of date.
    bool MovedSince() const { return movedSince_; }

    // The position in root coordinates, as of the last answer or warp.
    const std::optional<POINT>& Position() const { return position_; }
    bool LearntThisTick() const { return learntThisTick_; }
    // An answer read this tick.
    void Learn(POINT root) {
        position_ = root;
        learntThisTick_ = true;
    }
    // Our own warp: where the pointer was sent, which the server may have changed,
    // so the next tick still reads it.
    void Warped(POINT root) {
        position_ = root;
        learntThisTick_ = false;
    }

  private:
    xcb_connection_t* connection_;
    std::uint64_t& errors_;
    bool inFlight_ = false;         // a query for the next tick is on its way
    unsigned int sequence_ = 0;     // of the last query, answered or not
    bool movedSince_ = false;       // a raw motion came after it
    bool learntThisTick_ = false;   // this tick read the pointer from the server
    std::optional<POINT> position_; // root coordinates, as of the last query or warp
};

} // namespace desktop::x11
