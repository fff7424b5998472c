#include "PaintSchedule.h"

#include <algorithm>

namespace {

// 0 where the monitor tells none.
double FrequencyOf(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return 0;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        return 0;
    return mode.dmDisplayFrequency;
}

} // namespace

TPaintPacer::Clock::time_point Win32PaintSchedule::Now() {
    return TPaintPacer::Clock::now();
}

TPaintPacer::Clock::duration Win32PaintSchedule::RefreshInterval() {
    HMONITOR monitor = MonitorFromWindow(form_, MONITOR_DEFAULTTONEAREST);
    if (!monitor_ || monitor != monitor_) {
        monitor_ = monitor;
        interval_ = RefreshIntervalOf(FrequencyOf(monitor));
    }
    return interval_;
}

// A window timer comes no sooner than the system's timer resolution allows,
// which may be later than the slot. That only delays the paint of a last
// change: while changes keep coming, the first request after the slot paints.
void Win32PaintSchedule::Arm(TPaintPacer::Clock::duration delay) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    SetTimer(form_, SlotTimer, static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, milliseconds)),
             nullptr);
}
