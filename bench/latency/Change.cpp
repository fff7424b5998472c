/*
 * Makes pointer moves through XTest and times one change at a time against the damage reports a
 * Watch hands over. EventChange::Measure keeps a fixed order for each event: drain what is
 * pending, stamp, queue the change with Make, flush, confirm with a round trip, wait for the first
 * report that differs, then pause in Gap. Warm-up events take the same steps but add nothing to
 * the report.
 */
#include "latency/Change.h"

#include "latency/Xcb.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace latency {

// Queues the request without flushing, so the caller must flush before it waits for an effect.
// Coordinates are narrowed to 16 bits.
void Change::MovePointer(int x, int y) {
    xcb_test_fake_input(s_.c, XCB_MOTION_NOTIFY, 0 /* absolute */, XCB_CURRENT_TIME, s_.screen.root,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}

Rect Change::MoveArea() const {
    const Rect screenRect{0, 0, s_.screen.width_in_pixels, s_.screen.height_in_pixels};
    // A rest at 500,400 with no --area gives 300,300 and 400x200, centred on the rest.
    Rect area = s_.o.area.Empty() ? Rect{s_.o.x - 200, s_.o.y - 100, 400, 200} : s_.o.area;
    area = area.Intersect(screenRect);
    if (area.width < 60 || area.height < 40)
        Fail("the move area is too small");
    if (area.Overlaps(s_.frame))
        Fail("the move area overlaps the program's window");
    return area;
}

void EventChange::Measure(Watch& watch, double period, Report& report) {
    const Options& o = s_.o;
    std::vector<double> roundTrips;
    std::ofstream log;
    if (!o.log.empty())
        log.open(o.log);
    double worstSpread = 0;

    for (int i = 0; i < o.warmup + o.events; ++i) {
        const bool counted = i >= o.warmup;
        // Our copy must be current as of the event, or an older repaint would
        // pass for the program's answer.
        watch.Events().RoundTrip();
        watch.Drain(Clock::now(), counted ? &report.during : nullptr,
                    counted ? &report.laterChanges : nullptr);

        // Taken before anything is queued, so the latency includes the cost of sending.
        const Clock::time_point sent = Clock::now();
        watch.Trace(o.trace && counted ? i - o.warmup : -1, sent);
        watch.Server().Stamp();
        Make();
        xcb_flush(s_.c);
        // Confirms that the server has the request; its time is reported, not subtracted.
        watch.Events().RoundTrip();
        const Clock::time_point byServer = Clock::now();

        std::optional<double> latency;
        std::optional<double> serverLatency;
        // Returning false keeps waiting for a later report; returning true accepts this one and
        // ends the event. If none is accepted by the deadline, latency stays empty.
        watch.Take(sent + FromMs(o.timeoutMs), [&](const Damage& d) {
            if (counted)
                report.during.Add(d);
            if (d.seen == Seen::Same)
                return false;
            if (d.seen == Seen::Restless) {
                report.restlessChanges += counted;
                return false;
            }
            latency = Ms(d.stamped.at - sent);
            const auto serverSent = watch.Server().Sent();
            if (counted && serverSent) {
                serverLatency = static_cast<double>(d.serverTime - *serverSent);
                report.server.push_back(*serverLatency);
            }
            // The true time lies between the two stamps when a later report
            // over the same pixels made the change.
            const Clock::time_point latest = watch.LatestOver(d);
            // With this report stamped at 12 ms and a later one over the same pixels at 15 ms, the
            // event counts as ambiguous with a spread of 3 ms; the latency itself keeps the
            // earlier stamp.
            if (counted && latest > d.stamped.at) {
                ++report.ambiguous;
                worstSpread = std::max(worstSpread, Ms(latest - d.stamped.at));
            }
            return true;
        });
        const Clock::time_point confirmed = Confirmed(byServer);
        if (!counted) {
            Gap(watch, period, nullptr, nullptr);
            continue;
        }
        roundTrips.push_back(Ms(confirmed - sent));
        // A timeout adds no figure here, but it still gets its line in the log.
        if (latency)
            report.shown.push_back(*latency);
        LogEvent(log, i - o.warmup, latency, roundTrips.back(), serverLatency);
        Gap(watch, period, &report.during, &report.laterChanges);
    }

    std::sort(roundTrips.begin(), roundTrips.end());
    report.kind = Name();
    // The upper median: of four sorted values, index 2, the third.
    report.sentToConfirmedP50 = roundTrips.empty() ? 0.0 : roundTrips[roundTrips.size() / 2];
    report.ambiguousMaxMs = worstSpread;
}

void EventChange::Gap(Watch& watch, double period, Counts* counts, long* changes) {
    std::uniform_real_distribution<double> gap(s_.o.gapMinMs, s_.o.gapMaxMs);
    std::uniform_real_distribution<double> phase(0, period);
    // With gaps of 20 to 50 ms and a period of 16 ms the pause is 20 to 66 ms. A period of 0 draws
    // no phase, so it also uses fewer numbers from the shared generator.
    const double ms = gap(s_.random) + (period > 0 ? phase(s_.random) : 0);
    watch.Drain(Clock::now() + FromMs(ms), counts, changes);
}

} // namespace latency
