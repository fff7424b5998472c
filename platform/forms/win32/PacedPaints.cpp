#include "PacedPaints.h"

#include <algorithm>

using forms_win32::WM_TIVOREL_FRAME_END;

PacedPaints::PacedPaints(HWND form)
    : form_(form), schedule_(form), pacer_(schedule_, [this] { OpenFrame(); }) {}

// A frame is the tick's that opened it: a tick that comes before the frame's
// end has been handled (the slot opened it, and the tick was already waiting)
// asks the pacer afresh.
void PacedPaints::Request(HWND window) {
    pacer_.Changed();
    const bool inFrame = frameOpen_ && frameTick_ == forms_win32::TicksBegun();
    if (!inFrame && !pacer_.Request()) {
        if (std::find(held_.begin(), held_.end(), window) == held_.end())
            held_.push_back(window);
        return;
    }
    if (!inFrame)
        OpenFrame();
    InvalidateRect(window, nullptr, FALSE);
}

// Also at the slot: what was held is painted now.
void PacedPaints::OpenFrame() {
    frameTick_ = forms_win32::TicksBegun();
    if (!frameOpen_) {
        frameOpen_ = true;
        PostMessageW(form_, WM_TIVOREL_FRAME_END, 0, 0);
    }
    for (HWND window : held_)
        if (IsWindow(window))
            InvalidateRect(window, nullptr, FALSE);
    held_.clear();
}

bool PacedPaints::Handle(UINT message) {
    switch (message) {
    case WM_TIVOREL_FRAME_END:
        frameOpen_ = false;
        return true;
    case Win32PaintSchedule::SlotMessage:
        schedule_.SlotTaken();
        if (pacer_.Waiting()) {
            pacer_.SlotReached();
            // The slot is when the held paints are due. Left to the queue, they
            // would wait behind the next tick, a posted message, which comes out
            // first and may change them again before they are shown.
            RedrawWindow(form_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        return true;
    case WM_DISPLAYCHANGE:
        schedule_.Forget(true);
        return false;
    case WM_WINDOWPOSCHANGED: // perhaps onto another monitor
        schedule_.Forget(false);
        return false;
    default:
        return false;
    }
}
