// A form's paint pacer on Win32: the steady clock, a timer thread for the slot
// (on time, where a window timer would come at the system's 15.6 ms), and the
// refresh rate of the monitor the form is on (the display path's of the monitor
// MonitorFromWindow names).
#pragma once

#include "TimerThread.h"
#include "Win32Backend.h"
#include "src/PaintPacer.h"

class Win32PaintSchedule final : public TPaintPacer::TSchedule {
  public:
    // Posted to the form's window at the slot.
    static constexpr UINT SlotMessage = forms_win32::WM_TIVOREL_PAINT_SLOT;

    explicit Win32PaintSchedule(HWND form) : form_(form), slot_(form, SlotMessage) {}

    TPaintPacer::Clock::time_point Now() override;
    // Read once per monitor: Forget after the form moved (perhaps onto another
    // monitor) and after a change of display settings.
    TPaintPacer::Clock::duration RefreshInterval() override;
    void Arm(TPaintPacer::Clock::duration delay) override;

    // A move asks again which monitor the form is on; a change of the
    // displays also reads the rate again.
    void Forget(bool displaysChanged) {
        known_ = false;
        if (displaysChanged)
            monitor_ = nullptr;
    }

    // The form's window has the slot's message.
    void SlotTaken() { slot_.Taken(); }

  private:
    HWND form_;
    TimerThread slot_;
    HMONITOR monitor_ = nullptr;
    bool known_ = false;
    TPaintPacer::Clock::duration interval_{};
};
