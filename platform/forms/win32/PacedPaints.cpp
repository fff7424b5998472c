#include "PacedPaints.h"

#include <algorithm>

using forms_win32::WM_TIVOREL_FRAME_END;

PacedPaints::PacedPaints(HWND window, TForm& form) : window_(window), form_(form), schedule_(window) {}

void PacedPaints::Paint(TControlPeer& window) {
    window.Invalidate();
}

void PacedPaints::Hold(TControlPeer& window) {
    HWND held = static_cast<TControlHandle&>(window).window;
    if (held && std::find(held_.begin(), held_.end(), held) == held_.end())
        held_.push_back(held);
}

void PacedPaints::ReleaseHeld() {
    for (HWND window : held_)
        if (IsWindow(window))
            InvalidateRect(window, nullptr, FALSE);
    held_.clear();
}

// The slot is when the held paints are due. Left to the queue, they would wait
// behind the next tick, a posted message, which comes out first and may change
// them again before they are shown.
void PacedPaints::PaintHeldNow() {
    ReleaseHeld();
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void PacedPaints::FrameOpened() {
    PostMessageW(window_, WM_TIVOREL_FRAME_END, 0, 0);
}

bool PacedPaints::Handle(UINT message) {
    switch (message) {
    case WM_TIVOREL_FRAME_END:
        TFormAccess::FrameEnded(form_);
        return true;
    case Win32PaintSchedule::SlotMessage:
        schedule_.SlotTaken();
        TFormAccess::SlotReached(form_);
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
