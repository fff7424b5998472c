// A form's paint pacer on Win32: the steady clock, a window timer of the form
// for the slot, and the refresh rate of the monitor the form is on (the
// display path's of the monitor MonitorFromWindow names).
#pragma once

#include "Win32Backend.h"
#include "src/PaintPacer.h"

class Win32PaintSchedule final : public TPaintPacer::TSchedule {
  public:
    // The WM_TIMER the form's window gets at the slot.
    static constexpr UINT_PTR SlotTimer = 0x5EED;

    explicit Win32PaintSchedule(HWND form) : form_(form) {}

    TPaintPacer::Clock::time_point Now() override;
    // Read once per monitor: the form may move to another; Forget after a
    // change of display settings.
    TPaintPacer::Clock::duration RefreshInterval() override;
    void Arm(TPaintPacer::Clock::duration delay) override;

    void Forget() { monitor_ = nullptr; }

  private:
    HWND form_;
    HMONITOR monitor_ = nullptr;
    TPaintPacer::Clock::duration interval_{};
};
