// The paints a form's windows ask for (InvalidateRect), at the form's pace.
//
// A request the pacer lets through opens a frame: the window is invalidated at
// once, and so is every window that asks until the frame ends, so that what one
// tick changes (captions first, then the picture) is painted together, as the
// WM_PAINTs after the tick. A posted message ends the frame once the message at
// hand and the paints right after it are over. A request the pacer holds keeps
// its window until the slot, which paints it there and then, or until a later
// request finds the interval over.
#pragma once

#include "PaintSchedule.h"

#include <vector>

class PacedPaints {
  public:
    explicit PacedPaints(HWND form);

    void Request(HWND window);

    // The form window's messages that belong to pacing; true when handled.
    bool Handle(UINT message);

    TPaintPacer& Pacer() { return pacer_; }

  private:
    void OpenFrame();

    HWND form_;
    Win32PaintSchedule schedule_;
    TPaintPacer pacer_;
    std::vector<HWND> held_;
    bool frameOpen_ = false;
    unsigned frameTick_ = 0;
};
