#include "PaintSchedule.h"

#include <cwchar>
#include <vector>

namespace {

// The refresh rate of the active display path whose source is the GDI device
// named, as the fraction the system keeps (60000/1001 for a 59.94 Hz monitor);
// 0 where there is none.
double ExactFrequencyOf(const wchar_t* device) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
    LONG status = ERROR_INSUFFICIENT_BUFFER;
    // The paths may change between asking for their number and reading them.
    for (int attempt = 0; attempt < 3 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        UINT32 pathCount = 0;
        UINT32 modeCount = 0;
        if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS)
            return 0;
        paths.resize(pathCount);
        modes.resize(modeCount);
        status = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                                    nullptr);
        paths.resize(pathCount);
    }
    if (status != ERROR_SUCCESS)
        return 0;
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS ||
            std::wcscmp(source.viewGdiDeviceName, device) != 0)
            continue;
        const DISPLAYCONFIG_RATIONAL rate = path.targetInfo.refreshRate;
        return rate.Denominator ? static_cast<double>(rate.Numerator) / rate.Denominator : 0;
    }
    return 0;
}

// 0 where the monitor tells none. The display mode's frequency is in whole
// hertz, cut down (59 for 59.94), so it serves only where the display paths
// give no rate.
double FrequencyOf(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return 0;
    if (const double exact = ExactFrequencyOf(info.szDevice); exact > 0)
        return exact;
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

// Asked at every paint request: the monitor is looked up again only after the
// form moved or the displays changed (Forget).
TPaintPacer::Clock::duration Win32PaintSchedule::RefreshInterval() {
    if (!known_) {
        HMONITOR monitor = MonitorFromWindow(form_, MONITOR_DEFAULTTONEAREST);
        if (monitor != monitor_ || !interval_.count()) {
            monitor_ = monitor;
            interval_ = RefreshIntervalOf(FrequencyOf(monitor));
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
