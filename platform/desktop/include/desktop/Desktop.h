// The screen and the mouse pointer under their Windows names, so the sampler is
// written once against GetDC/GetCursorPos/SetCursorPos. On Windows these are the
// system's own calls. Elsewhere they forward to the current desktop::Screen.
#pragma once

#ifdef _WIN32
#include <windows.h>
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
