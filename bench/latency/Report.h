#pragma once
// The run's one line of key=value pairs on stdout, and the per-event log.
#include "latency/Watch.h"

#include <xcb/xproto.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <vector>

namespace latency {

// What only the motion kind measures.
struct MotionFigures {
    size_t spots = 0;
    size_t knownSpots = 0; // with a picture of their own
    long unsteadySpots = 0;
    double movesPerS = 0; // as sent
    long paints = 0, unmatched = 0, stale = 0;
};

struct Report {
    xcb_window_t window = 0;
    const char* kind = "";
    size_t events = 0;
    double timeoutMs = 0;
    std::vector<double> shown; // latencies of the shown events, ms
    // Median time from the stamp to the change's being confirmed; motion confirms nothing.
    std::optional<double> sentToConfirmedP50;
    double periodMs = 0;
    double idleS = 0;
    Counts idle;
    size_t restlessAreas = 0;
    long restlessChanges = 0;
    Counts during;
    long laterChanges = 0;
    long ambiguous = 0;
    std::optional<double> ambiguousMaxMs; // none where ambiguity is not looked for (motion)
    std::vector<double> server;           // latencies by the server's clock, whole ms
    std::optional<MotionFigures> motion;
};

// Prints the report; the latency lists are sorted first.
void Print(Report& r);

// One line of the per-event log, when it is open: the event's number, its
// latency in ms or "timeout", then the send-to-confirmed time and the X
// server's latency, "-" where the case has none.
void LogEvent(std::ofstream& log, int event, const std::optional<double>& latency,
              const std::optional<double>& roundTrip, const std::optional<double>& serverLatency);

} // namespace latency
