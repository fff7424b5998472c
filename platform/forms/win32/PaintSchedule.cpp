#include "PaintSchedule.h"

#include "gdi/Pacing.h"

TPaintPacer::Clock::time_point Win32PaintSchedule::Now() {
    return TPaintPacer::Clock::now();
}

// Asked at every paint request: the monitor is looked up again only after the
// form moved or the displays changed (Forget).
TPaintPacer::Clock::duration Win32PaintSchedule::RefreshInterval() {
    if (!known_) {
        HMONITOR monitor = MonitorFromWindow(form_, MONITOR_DEFAULTTONEAREST);
        if (monitor != monitor_ || !interval_.count()) {
            monitor_ = monitor;
            interval_ = RefreshIntervalOf(MonitorRefreshRate(monitor));
        }
        known_ = true;
    }
    return interval_;
}

// Without a timer the slot comes at once: a paint too many, never one lost.
void Win32PaintSchedule::Arm(TPaintPacer::Clock::duration delay) {
    if (!slot_.Set(delay, std::chrono::milliseconds(0)))
        PostMessageW(form_, SlotMessage, 0, 0);
}
