#pragma once
// The program's window under watch. DAMAGE (raw rectangles) reports every
// drawing into it, so its pixels are never polled; each reported rectangle is
// read back and compared with our copy, and only a real change counts, since
// programs repaint with unchanged content too. Areas that change by themselves
// while nothing happens (a blinking caret, a clock) are learnt first, and a
// change wholly inside one is no answer to anything.
#include "latency/Clock.h"
#include "latency/Picture.h"
#include "latency/Rect.h"
#include "latency/ServerClock.h"
#include "latency/StampedEvents.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace latency {

// What a damage report brought, read back.
enum class Seen {
    Same,     // nothing changed
    Restless, // a change wholly inside an area that changes by itself
    Changed,  // a change the program made: a paint
};

struct Damage {
    const Stamped& stamped;
    Rect area;           // window coordinates
    uint32_t serverTime; // the server's clock when it made the report
    Seen seen;

    bool Changed() const { return seen != Seen::Same; }
};

struct Counts {
    long damage = 0;  // damage reports on the window
    long changed = 0; // of which brought a change

    void Add(const Damage& d) {
        ++damage;
        changed += d.Changed();
    }
};

class Watch {
  public:
    // damageEvent: the DAMAGE extension's first event code plus XCB_DAMAGE_NOTIFY.
    Watch(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, Rect visible, uint8_t damageEvent);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    StampedEvents& Events() { return events_; }
    ServerClock& Server() { return server_; }

    // Reads the window's pixels, to compare what is reported from then on.
    void Load();

    // The one loop over the events: each damage report on the window is read
    // back, traced, and handed to on(const Damage&) until on returns true, or
    // until the deadline, once nothing more is queued; false then. The
    // deadline is read afresh at every wait, so on may move it.
    template <typename OnDamage> bool Take(const Clock::time_point& deadline, OnDamage&& on);

    // Keeps our copy current until the deadline, counting reports and changes.
    void Drain(Clock::time_point deadline, Counts* counts, long* changes = nullptr);

    // Watches the window for ms with nothing happening: its changes there make
    // the restless areas, and the steps between its unchanged repaints give
    // IdlePeriod. With trace, every report on stderr.
    Counts LearnIdle(double ms, bool trace);

    // A program that repaints on a timer, changed or not, shows its period in
    // the unchanged repaints while nothing happens (a caret's blinks are no
    // refresh): the median step between them, reports closer than 2 ms being
    // one repaint; 0 when there were too few.
    double IdlePeriod() const;

    // Rests until the window, the restless areas aside, has not changed for
    // quietMs. False when it did not change within timeoutMs, or kept changing
    // for ten of them.
    bool Settle(double quietMs, double timeoutMs);

    // Traces the reports from now on as of measured event `event` (-1: none),
    // sent at `sent`.
    void Trace(int event, Clock::time_point sent);

    // The latest stamp of a report still queued over the same pixels as d: one
    // that came before our read-back may have made d's change instead.
    Clock::time_point LatestOver(const Damage& d) const;

    // Our copy's hash, the restless areas left out.
    uint64_t Fingerprint() const { return picture_.Fingerprint(restless_); }

    size_t RestlessAreas() const { return restless_.size(); }

    // Stops the reports.
    void Finish();

  private:
    const xcb_damage_notify_event_t* AsDamage(const xcb_generic_event_t* e) const;
    bool Restless(const Rect& r) const;
    void Trace(const Stamped& s, const Rect& area, bool changed) const;

    xcb_connection_t* c_;
    StampedEvents events_;
    uint8_t damageEvent_;
    xcb_damage_damage_t damage_;
    ServerClock server_;
    Picture picture_;
    std::vector<Rect> restless_; // window areas that changed while nothing happened
    std::vector<Clock::time_point> idleStamps_;
    int traced_ = -1; // the measured event being traced, or -1
    bool tracingIdle_ = false;
    Clock::time_point tracedFrom_{};
};

template <typename OnDamage> bool Watch::Take(const Clock::time_point& deadline, OnDamage&& on) {
    while (events_.Wait(deadline)) {
        const Stamped s = events_.Pop();
        server_.Notice(s.event.get());
        const auto* d = AsDamage(s.event.get());
        if (!d)
            continue;
        const Rect area{d->area.x, d->area.y, d->area.width, d->area.height};
        const bool changed = picture_.Update(area);
        Trace(s, area, changed);
        const Seen seen = !changed ? Seen::Same : Restless(area) ? Seen::Restless : Seen::Changed;
        if (on(Damage{s, area, d->timestamp, seen}))
            return true;
    }
    return false;
}

} // namespace latency
