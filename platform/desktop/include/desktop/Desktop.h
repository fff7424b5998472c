// The screen and the mouse pointer under their Windows names, so the sampler is
// written once against GetDC/GetCursorPos/SetCursorPos. On Windows these are the
// system's own calls. Elsewhere they forward to a desktop::Backend: the X server,
// or a fake screen in tests.
//
// Coordinates are those of the Windows virtual screen: (0, 0) is the top-left
// corner of the primary monitor, monitors to its left or above it have negative
// coordinates, and the unit is always one physical pixel.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include "gdi/SoftGdi.h"

// Only nullptr (the whole screen) is supported. The context is the same on every
// call and stays valid while the backend lives; the program never releases it.
HDC GetDC(HWND window);
// Returns 1 for the screen context (and leaves it alone), 0 for anything else.
int ReleaseDC(HWND window, HDC hdc);
BOOL GetCursorPos(LPPOINT point);
// The pointer cannot leave the screen: a position outside it ends up on its edge.
// The move is done when this returns, for every program that looks at the pointer.
BOOL SetCursorPos(int x, int y);

namespace desktop {

class Backend {
  public:
    // A backend that is still the current one when it dies is unset first, so the
    // free functions fail cleanly instead of calling into freed memory.
    virtual ~Backend();

    virtual HDC ScreenDC() = 0;
    virtual bool CursorPos(POINT& point) = 0;
    virtual bool MoveCursor(int x, int y) = 0;
};

// The backend the free functions use; nullptr makes them fail (FALSE / nullptr).
// The caller keeps ownership.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

} // namespace desktop

#endif
