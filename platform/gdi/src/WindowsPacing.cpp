#include "gdi/Pacing.h"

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

} // namespace

// The display mode's frequency is in whole hertz, cut down (59 for 59.94), so it
// serves only where the display paths give no rate.
double MonitorRefreshRate(HMONITOR monitor) {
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

HANDLE NewHighResolutionTimer() {
    // Not in every MinGW-w64's headers yet.
    constexpr DWORD HighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    if (HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolution, TIMER_ALL_ACCESS))
        return timer;
    // Windows before 10 1803 does not know the flag.
    if (GetLastError() != ERROR_INVALID_PARAMETER)
        return nullptr;
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}
