#pragma once
// The probe's one clock, and its durations in ms as the report gives them.
#include <chrono>

namespace latency {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline Clock::duration FromMs(double ms) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace latency
