// The paints of a form's windows on Win32, at the pace the form decides.
//
// A window's paint is its InvalidateRect: the WM_PAINTs come after the message
// at hand (after a tick, the tick hands them out itself), so what one frame
// invalidates is painted together. A window held for the slot is invalidated
// only then, and the slot paints it there and then. A posted message ends the
// frame once the message at hand and the paints right after it are over.
#pragma once

#include "PaintSchedule.h"

#include <vector>

class PacedPaints final : public TFormPaints {
  public:
    PacedPaints(HWND window, TForm& form);

    TPaintPacer::TSchedule& Schedule() override { return schedule_; }
    void Paint(TControlPeer& window) override;
    void Hold(TControlPeer& window) override;
    void ReleaseHeld() override;
    void PaintHeldNow() override;
    void FrameOpened() override;

    // The form window's messages that belong to pacing; true when handled.
    bool Handle(UINT message);

  private:
    HWND window_;
    TForm& form_;
    Win32PaintSchedule schedule_;
    std::vector<HWND> held_;
};
