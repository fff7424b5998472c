// The screen and the mouse pointer under their Windows names, so the sampler is
// written once against GetDC/GetCursorPos/SetCursorPos. On Windows the screen
// context and the pointer read are the screen copy's (desktop/ScreenCopy.h) and
// the move is the system's. Elsewhere they forward to the current desktop::Screen.
#pragma once

#ifdef _WIN32
#include "desktop/ScreenCopy.h"

// The sampler's two calls go to the screen copy. Windows' headers name their
// own functions the same way (GetObject is GetObjectA or GetObjectW); only the
// files that include this header, the sampler's, are affected, and the system's
// calls stay reachable as (GetDC)(window) or ::GetCursorPos through a header
// included without this one.
#define GetDC(window) desktop::ScreenContext(window)
#define GetCursorPos(point) desktop::ReadPointer(point)
#else

#include "desktop/Screen.h"
#include "gdi/SoftGdi.h"

// Only nullptr (the whole screen) is supported. The context is made once and is
// the same on every call; it reads whichever screen is current at the time, and
// stays valid for the life of the process. nullptr while no screen is current.
HDC GetDC(HWND window);
// Returns 1 for the screen context (and leaves it alone), 0 for anything else.
int ReleaseDC(HWND window, HDC hdc);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

namespace desktop {

// The screen the free functions use; nullptr makes them fail (FALSE / nullptr).
// The caller keeps ownership.
void SetScreen(Screen* screen);
Screen* CurrentScreen();

} // namespace desktop

#endif
