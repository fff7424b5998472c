#pragma once
// A kind of change that the probe makes and times the watched window's
// answer to, and what all kinds share.
#include "latency/Clock.h"
#include "latency/Options.h"
#include "latency/Rect.h"
#include "latency/Report.h"
#include "latency/Watch.h"

#include <xcb/xcb.h>

#include <random>

namespace latency {

// What every kind works with.
struct Setting {
    xcb_connection_t* c;
    const xcb_screen_t& screen;
    const Options& o;
    std::mt19937& random; // one for the run, so that a seed gives the same run
    Rect frame;           // the program's window with its frame, on the root
};

struct Point {
    int x, y;
};

class Change {
  public:
    explicit Change(const Setting& s) : s_(s) {}
    virtual ~Change() = default;
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // Puts the pointer where it rests before anything is measured; the move is
    // done when this returns.
    virtual void Rest(int x, int y) { MovePointer(x, y); }

    // A window of ours that may take the keyboard focus, or 0.
    virtual xcb_window_t Focusable() const { return 0; }

    // The measured run: fills in the report's figures of the events.
    virtual void Measure(Watch& watch, double period, Report& report) = 0;

    // Takes away what the kind put on the screen.
    virtual void Finish() {}

  protected:
    // XTest, absolute.
    void MovePointer(int x, int y);

    // Where the pointer may go: --area, or 400x200 around the rest; on the
    // screen and off the program's window and frame, as over itself a program
    // may show something else (Tivorel its "No signal" noise).
    Rect MoveArea() const;

    Setting s_;
};

// A kind whose changes come one at a time: each is waited for, up to the
// timeout, and followed by a random pause. The latency of an event runs from a
// stamp taken just before the request that makes the change is sent to the
// arrival of the first damage report whose rectangle, read back, differs.
class EventChange : public Change {
  public:
    using Change::Change;
    void Measure(Watch& watch, double period, Report& report) final;

  protected:
    virtual const char* Name() const = 0;
    // Sends the next change (unflushed).
    virtual void Make() = 0;
    // When the change was done, given when the server had confirmed our request.
    virtual Clock::time_point Confirmed(Clock::time_point byServer) { return byServer; }

  private:
    // The pause after an event starts when the program showed it, that is at a
    // fixed phase of its refresh, if it has one; a pause uniform over one whole
    // period puts the next event at a uniform phase, whatever the rest of the
    // pause is, as a user's change would fall.
    void Gap(Watch& watch, double period, Counts* counts, long* changes);
};

} // namespace latency
