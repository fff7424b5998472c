/*
 * Follows the drawing into one window and sorts each damage report into unchanged, restless or
 * changed. Drain, LearnIdle and Settle all run the same Take loop with a different handler, whose
 * return value decides whether the loop ends early. LearnIdle fills restless_ and idleStamps_, on
 * which the later sorting, the fingerprint and IdlePeriod depend, so it belongs before the
 * measuring, and Load before all of them.
 */
#include "latency/Watch.h"

#include "latency/Xcb.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace latency {

namespace {

xcb_damage_damage_t CreateDamage(xcb_connection_t* c, xcb_window_t window) {
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    return damage;
}

} // namespace

// The damage object exists before Load reads the pixels, so drawing during that read is still
// reported.
Watch::Watch(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, Rect visible, uint8_t damageEvent)
    : c_(c), events_(c), damageEvent_(damageEvent), damage_(CreateDamage(c, window)), server_(c, root),
      picture_(c, events_, window, visible) {}

void Watch::Load() {
    if (!picture_.Load())
        Fail("cannot read the window's pixels");
}

void Watch::Drain(Clock::time_point deadline, Counts* counts, long* changes) {
    Take(deadline, [&](const Damage& d) {
        if (counts)
            counts->Add(d);
        if (changes)
            *changes += d.Changed();
        return false;
    });
}

Counts Watch::LearnIdle(double ms, bool trace) {
    Counts idle;
    tracingIdle_ = trace;
    tracedFrom_ = Clock::now();
    Take(tracedFrom_ + FromMs(ms), [&](const Damage& d) {
        idle.Add(d);
        // A later change inside an area already learnt arrives as Restless, so the same area is
        // not added twice.
        if (d.seen == Seen::Changed)
            restless_.push_back(d.area);
        else if (d.seen == Seen::Same)
            idleStamps_.push_back(d.stamped.at);
        return false;
    });
    tracingIdle_ = false;
    return idle;
}

double Watch::IdlePeriod() const {
    std::vector<double> steps;
    for (size_t i = 1; i < idleStamps_.size(); ++i) {
        // Stamps at 0, 16, 16.5 and 33 ms give steps of 16, 0.5 and 16.5; the 0.5 is dropped, and
        // the two left are too few for a median.
        const double step = Ms(idleStamps_[i] - idleStamps_[i - 1]);
        if (step >= 2)
            steps.push_back(step);
    }
    if (steps.size() < 3)
        return 0;
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

bool Watch::Settle(double quietMs, double timeoutMs) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point giveUp = start + FromMs(10 * timeoutMs);
    Clock::time_point quietUntil = start + FromMs(timeoutMs);
    bool changed = false;
    // Take holds quietUntil by reference, so each change the handler sees moves the deadline to
    // quietMs from then. Before the first change the wait is timeoutMs.
    const bool endless = Take(quietUntil, [&](const Damage& d) {
        if (d.seen == Seen::Changed) {
            changed = true;
            quietUntil = Clock::now() + FromMs(quietMs);
        }
        return Clock::now() > giveUp;
    });
    return changed && !endless;
}

void Watch::Trace(int event, Clock::time_point sent) {
    traced_ = event;
    tracedFrom_ = sent;
}

Clock::time_point Watch::LatestOver(const Damage& d) const {
    // Starting from d's own stamp means the result is never earlier than it: 10 ms with an
    // overlapping report queued at 12.5 gives 12.5.
    Clock::time_point latest = d.stamped.at;
    for (const Stamped& p : events_.Pending())
        if (const auto* q = AsDamage(p.event.get());
            q && Rect{q->area.x, q->area.y, q->area.width, q->area.height}.Overlaps(d.area))
            latest = std::max(latest, p.at);
    return latest;
}

void Watch::Finish() {
    xcb_damage_destroy(c_, damage_);
}

const xcb_damage_notify_event_t* Watch::AsDamage(const xcb_generic_event_t* e) const {
    // Type 0 is an error for a request sent without a reply check, which xcb delivers among the
    // events.
    if (e->response_type == 0) {
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
        Fail("X error " + std::to_string(error->error_code) + " for request " +
             std::to_string(error->major_code) + "." + std::to_string(error->minor_code));
    }
    if ((e->response_type & 0x7f) != damageEvent_)
        return nullptr;
    const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
    return d->damage == damage_ ? d : nullptr;
}

bool Watch::Restless(const Rect& r) const {
    // One single area must hold the whole rectangle; one that spans two adjoining areas is not
    // restless.
    return std::any_of(restless_.begin(), restless_.end(), [&](const Rect& a) { return r.Inside(a); });
}

void Watch::Trace(const Stamped& s, const Rect& area, bool changed) const {
    // Idle reports are traced although traced_ is still -1 then, hence the second flag.
    if (traced_ < 0 && !tracingIdle_)
        return;
    std::fprintf(stderr, "%s %d +%.3f ms damage %dx%d+%d+%d %s\n", tracingIdle_ ? "idle" : "event", traced_,
                 Ms(s.at - tracedFrom_), area.width, area.height, area.x, area.y,
                 changed ? "changed" : "same");
}

} // namespace latency
