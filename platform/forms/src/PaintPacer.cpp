#include "PaintPacer.h"

#include <cmath>
#include <utility>

TPaintPacer::TPaintPacer(TSchedule& schedule, std::function<void()> slot)
    : own_(schedule), schedule_(&schedule), slot_(std::move(slot)) {}

void TPaintPacer::UseSchedule(TSchedule* schedule) {
    // What waits for the old schedule's timer paints now: the new one never fires
    // for it, and the window would wait for that paint for ever.
    if (std::exchange(waiting_, false))
        slot_();
    schedule_ = schedule ? schedule : &own_;
    painted_ = false;
}

bool TPaintPacer::Request() {
    // Nothing of the program's waits, so nothing is paced.
    if (!changed_)
        return true;
    const Clock::time_point now = schedule_->Now();
    const Clock::duration interval = schedule_->RefreshInterval();
    if (!painted_ || now - lastPaint_ >= interval) {
        painted_ = true;
        lastPaint_ = now;
        waiting_ = false;
        changed_ = false;
        return true;
    }
    if (!waiting_) {
        waiting_ = true;
        schedule_->Arm(lastPaint_ + interval - now);
    }
    return false;
}

void TPaintPacer::SlotReached() {
    if (!std::exchange(waiting_, false))
        return;
    painted_ = true;
    changed_ = false;
    lastPaint_ = schedule_->Now();
    slot_();
}

std::chrono::steady_clock::duration RefreshIntervalOf(double hertz) {
    constexpr double Fallback = 60;
    if (!std::isfinite(hertz) || hertz < 2)
        hertz = Fallback;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / hertz));
}
