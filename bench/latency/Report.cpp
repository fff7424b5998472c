/*
 * Turns a run's figures into one line of text on stdout, and writes one line per event to a log.
 * Print sorts both latency lists first, because the percentile helpers pick their entry by rank.
 * Timed-out events have no entry in the shown list; they count only through the total, which
 * pushes the high percentiles past the list's end.
 */
#include "latency/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace latency {

namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    // vsnprintf cuts longer text at 63 characters, so this suits single figures only.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Nearest-rank percentile; a timed-out event ranks above every shown one.
std::string Percentile(const std::vector<double>& shown, size_t total, double p, double timeoutMs) {
    // With 10 events, 8 of them shown, p50 has rank 5 and reads index 4; p90 has rank 9, index 8,
    // past the 8 entries, and prints as ">500" for a timeout of 500.
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(total)));
    // Rank 0 comes from a total of 0; the index then stays 0 instead of wrapping round, and the
    // empty list leads to the timeout text.
    const size_t index = rank == 0 ? 0 : rank - 1;
    if (index >= shown.size())
        return Format(">%.0f", timeoutMs);
    return Format("%.2f", shown[index]);
}

// Over the events the server's clock saw; "-" when it saw none.
std::string ServerPercentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return "-";
    // The rank is taken over the list's own size, so for p up to 100 the index stays within it.
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return std::to_string(static_cast<long>(sorted[rank == 0 ? 0 : rank - 1]));
}

} // namespace

void Print(Report& r) {
    std::sort(r.shown.begin(), r.shown.end());
    std::sort(r.server.begin(), r.server.end());
    std::string line;
    const auto put = [&](const char* key, const std::string& value) {
        if (!line.empty())
            line += ' ';
        line += key;
        line += '=';
        line += value;
    };
    const auto count = [](auto n) { return std::to_string(n); };
    put("window", Format("0x%x", r.window));
    put("kind", r.kind);
    put("events", count(r.events));
    put("shown", count(r.shown.size()));
    // The subtraction is unsigned, so shown must not hold more entries than there were events.
    put("timeouts", count(r.events - r.shown.size()));
    put("p50", Percentile(r.shown, r.events, 50, r.timeoutMs));
    put("p90", Percentile(r.shown, r.events, 90, r.timeoutMs));
    put("p99", Percentile(r.shown, r.events, 99, r.timeoutMs));
    // Rank 100 is the last event of all, so a single timeout is enough to turn this into the ">"
    // form.
    put("max", Percentile(r.shown, r.events, 100, r.timeoutMs));
    if (r.sentToConfirmedP50)
        put("sent_to_confirmed_p50", Format("%.3f", *r.sentToConfirmedP50));
    put("period_ms", Format("%.1f", r.periodMs));
    put("idle_s", Format("%.1f", r.idleS));
    put("idle_damage", count(r.idle.damage));
    put("idle_changes", count(r.idle.changed));
    put("restless_areas", count(r.restlessAreas));
    put("restless_changes", count(r.restlessChanges));
    put("damage", count(r.during.damage));
    // Counts::Add raises changed only together with damage, so this cannot go below 0.
    put("unchanged", count(r.during.damage - r.during.changed));
    put("later_changes", count(r.laterChanges));
    put("ambiguous", count(r.ambiguous));
    put("ambiguous_max_ms", r.ambiguousMaxMs ? Format("%.2f", *r.ambiguousMaxMs) : "0");
    put("server_p50", ServerPercentile(r.server, 50));
    put("server_p99", ServerPercentile(r.server, 99));
    put("server_max", ServerPercentile(r.server, 100));
    if (const auto& m = r.motion) {
        put("spots", count(m->spots));
        put("known_spots", count(m->knownSpots));
        put("unsteady_spots", count(m->unsteadySpots));
        put("moves_per_s", Format("%.1f", m->movesPerS));
        put("paints", count(m->paints));
        put("unmatched", count(m->unmatched));
        put("stale", count(m->stale));
    }
    std::printf("%s\n", line.c_str());
}

void LogEvent(std::ofstream& log, int event, const std::optional<double>& latency,
              const std::optional<double>& roundTrip, const std::optional<double>& serverLatency) {
    // Without an open log the call does nothing, so callers need not check.
    if (!log.is_open())
        return;
    const auto put = [&](const std::optional<double>& value, const char* none) {
        if (value)
            log << *value;
        else
            log << none;
    };
    log << event << ' ';
    put(latency, "timeout");
    log << ' ';
    put(roundTrip, "-");
    log << ' ';
    put(serverLatency, "-");
    log << '\n';
}

} // namespace latency
