// The screen and the mouse pointer under their Windows names, so that the
// sampler is written once against GetDC, GetCursorPos and SetCursorPos on every
// platform. They forward to the current desktop::Screen. A caller names them
// desktop::GetDC and so on: on Windows the system's functions of the same names
// are there as well, untouched.
#pragma once

#include "desktop/Screen.h"

namespace desktop {

// Only nullptr (the whole screen) is supported. The context is made once and is
// the same on every call; it reads whichever screen is current at the time, and
// stays valid for the life of the process. nullptr while no screen is current.
// On Windows the system's GDI reads it: it holds what the last GetCursorPos
// brought in (KeepReady), at the screen's coordinates.
HDC GetDC(HWND window);
// Returns 1 for the screen context (and leaves it alone), 0 for anything else.
int ReleaseDC(HWND window, HDC hdc);
// Where the screen says the pointer is. On Windows it also brings the area
// around the pointer that KeepReady names into the screen context, from the
// same sample of the screen as the position.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

// The screen the free functions use; nullptr makes them fail (FALSE / nullptr).
// The caller keeps ownership.
void SetScreen(Screen* screen);
Screen* CurrentScreen();

// The rectangle, relative to the pointer's pixel, that each tick reads after
// asking where the pointer is; the current screen is told too (Screen::KeepReady).
void KeepReady(int left, int top, int width, int height);

} // namespace desktop
