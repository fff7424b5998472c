/*
 * Times a pointer that moves at a steady rate by recognising which spot each paint shows. Measure
 * picks the cycle with Spots, has Learn build the sorted table of fingerprints, then runs one loop
 * that both sends due moves and reads damage. Two values link the halves: lastTo holds the latest
 * move sent to each spot, and shownUpTo the newest move seen on screen. Latencies are gathered per
 * move and go into the report and the log only after the loop, so that writing never delays a
 * stamp.
 */
#include "latency/Motion.h"

#include "core/MagnifierGeometry.h"
#include "latency/Xcb.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace latency {

// Draws random points and keeps those far enough from all kept so far. The order of acceptance is
// the order of the cycle.
std::vector<Point> Motion::Spots() {
    // Both ends of the distribution are included, hence the 1 taken off: x 300 and width 400 give
    // 300 to 699.
    std::uniform_int_distribution<int> xs(area_.x, area_.x + area_.width - 1);
    std::uniform_int_distribution<int> ys(area_.y, area_.y + area_.height - 1);
    std::vector<Point> spots;
    for (int tries = 0; spots.size() < static_cast<size_t>(s_.o.spots); ++tries) {
        // Random placing may never find room in a small area, so the tries are capped.
        if (tries > 100000)
            Fail("the move area holds too few spots apart; give a larger --area or fewer --spots");
        const Point p{xs(s_.random), ys(s_.random)};
        // Two source areas overlap only when they are close on both axes; spots exactly
        // SourceWidth apart in x may share a y.
        if (std::none_of(spots.begin(), spots.end(), [&](const Point& q) {
                return std::abs(p.x - q.x) < SourceWidth && std::abs(p.y - q.y) < SourceHeight;
            }))
            spots.push_back(p);
    }
    return spots;
}

std::vector<std::pair<uint64_t, int>> Motion::Learn(Watch& watch, const std::vector<Point>& cycle,
                                                    double period, long& unsteady) {
    // At least 100 ms of quiet, more for a slow refresh: a period of 16 ms gives 100, one of 50 ms
    // gives 120.
    const double quietMs = std::max(100.0, 2 * period + 20);
    std::vector<std::optional<uint64_t>> prints(cycle.size());
    for (int round = 0; round < 2; ++round)
        for (size_t k = 0; k < cycle.size(); ++k) {
            MovePointer(cycle[k].x, cycle[k].y);
            xcb_flush(s_.c);
            const bool settled = watch.Settle(quietMs, s_.o.timeoutMs);
            const uint64_t print = watch.Fingerprint();
            // A spot that does not settle in the first round gets no print and is not counted as
            // unsteady; that count is for spots which had a print and lost it in the second round.
            if (round == 0 && settled)
                prints[k] = print;
            else if (round == 1 && prints[k] && (!settled || *prints[k] != print)) {
                prints[k].reset();
                ++unsteady;
            }
        }
    // A print two spots share names neither.
    std::vector<std::pair<uint64_t, int>> table;
    for (size_t k = 0; k < cycle.size(); ++k)
        if (prints[k])
            table.push_back({*prints[k], static_cast<int>(k)});
    // Sorting puts equal prints side by side, so comparing neighbours finds every shared one.
    // Prints A, A, B for spots 0, 3, 1 leave only B. The result stays sorted, which the binary
    // search in Measure needs.
    std::sort(table.begin(), table.end());
    std::vector<std::pair<uint64_t, int>> unique;
    for (size_t i = 0; i < table.size(); ++i) {
        const bool shared = (i > 0 && table[i - 1].first == table[i].first) ||
                            (i + 1 < table.size() && table[i + 1].first == table[i].first);
        if (!shared)
            unique.push_back(table[i]);
    }
    return unique;
}

void Motion::Measure(Watch& watch, double period, Report& report) {
    const Options& o = s_.o;
    const double stepMs = 1000.0 / o.rateHz;
    // At 100 moves a second and 60 spots a round lasts 600 ms, so a timeout of 500 ms passes; with
    // 30 spots it lasts 300 ms and the run is refused.
    if (o.timeoutMs >= stepMs * o.spots)
        Fail("the timeout must be shorter than one round of the spots (--spots / --rate-hz)");
    const std::vector<Point> cycle = Spots();
    MotionFigures figures;
    const std::vector<std::pair<uint64_t, int>> unique = Learn(watch, cycle, period, figures.unsteadySpots);
    if (unique.size() < cycle.size() / 2)
        Fail("only " + std::to_string(unique.size()) + " of " + std::to_string(cycle.size()) +
             " spots gave a picture of their own (" + std::to_string(figures.unsteadySpots) +
             " not the same twice): the program's picture does not follow the pointer alone");
    // Real spots start at 0, so the pair with -1 sorts before any entry of the same print and the
    // search lands on that entry. A print not in the table gives -1.
    const auto spotOf = [&](uint64_t print) -> int {
        const auto it = std::lower_bound(unique.begin(), unique.end(), std::make_pair(print, -1));
        return it != unique.end() && it->first == print ? it->second : -1;
    };

    const int total = o.warmup + o.events;
    std::vector<Clock::time_point> sent(static_cast<size_t>(total));
    std::vector<std::optional<double>> latency(static_cast<size_t>(total));
    std::vector<int> lastTo(cycle.size(), -1); // the latest move sent to each spot
    int next = 0, shownUpTo = -1;              // every move up to shownUpTo is shown
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
    // Each due time is counted from the start, not from the previous move, so a late move does not
    // shift those after it.
    const auto due = [&](int move) { return start + FromMs(stepMs * move); };
    for (;;) {
        // Moves that are due go out before any damage is read, and several overdue ones go out
        // back to back.
        if (next < total && Clock::now() >= due(next)) {
            const size_t spot = static_cast<size_t>(next) % cycle.size();
            sent[static_cast<size_t>(next)] = Clock::now();
            MovePointer(cycle[spot].x, cycle[spot].y);
            xcb_flush(s_.c);
            lastTo[spot] = next++;
            continue;
        }
        // Ends once the last move is shown, or one timeout after it was sent. sent.back() is read
        // only when next equals total, when it has been filled in.
        if (next == total && (shownUpTo == total - 1 || Clock::now() >= sent.back() + FromMs(o.timeoutMs)))
            break;
        // Until the next move is due; once every move is shown, only what is queued.
        Clock::time_point until = next < total ? due(next) : sent.back() + FromMs(o.timeoutMs);
        watch.Take(until, [&](const Damage& d) {
            report.during.Add(d);
            if (d.seen == Seen::Same)
                return false;
            if (d.seen == Seen::Restless) {
                ++report.restlessChanges;
                return false;
            }
            ++figures.paints;
            const int spot = spotOf(watch.Fingerprint());
            if (spot < 0) {
                ++figures.unmatched; // a picture half drawn, or of a spot left out
                return false;
            }
            const int move = lastTo[static_cast<size_t>(spot)];
            // The picture is of a move already counted as shown. It is stale if the spot was
            // visited in this run; -1 means no move has gone there yet.
            if (move <= shownUpTo) {
                figures.stale += move >= 0;
                return false;
            }
            // One paint answers every move up to the one it shows. With shownUpTo at 4 and move 7
            // on screen, moves 5, 6 and 7 sent at 50, 60 and 70 ms and a paint at 85 ms get 35, 25
            // and 15 ms.
            for (int m = shownUpTo + 1; m <= move; ++m) {
                const double ms = Ms(d.stamped.at - sent[static_cast<size_t>(m)]);
                // A move shown too late keeps an empty latency, yet shownUpTo still passes it, so
                // no later paint can fill it in.
                if (ms <= o.timeoutMs)
                    latency[static_cast<size_t>(m)] = ms;
            }
            shownUpTo = move;
            if (next == total && shownUpTo == total - 1)
                until = Clock::now();
            return false;
        });
    }

    std::ofstream log;
    if (!o.log.empty())
        log.open(o.log);
    for (int m = o.warmup; m < total; ++m) {
        const auto& l = latency[static_cast<size_t>(m)];
        if (l)
            report.shown.push_back(*l);
        LogEvent(log, m - o.warmup, l, std::nullopt, std::nullopt);
    }
    report.kind = "motion";
    figures.spots = cycle.size();
    figures.knownSpots = unique.size();
    // The rate reached, from the gaps between moves: 101 moves over 1000 ms make 100 a second. A
    // single move has no gap and gives 0.
    figures.movesPerS = total > 1 ? (total - 1) / (Ms(sent.back() - sent.front()) / 1000) : 0;
    report.motion = figures;
}

} // namespace latency
