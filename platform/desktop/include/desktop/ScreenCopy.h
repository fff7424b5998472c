// The Windows screen as the sampler reads it: a memory context holding a copy of
// the area around the pointer, taken with one read of the screen whenever the
// program asks where the pointer is. A tick asks first, then reads the pixel
// under the pointer and the magnifier's source; both come from that one copy.
//
// On Windows every read of the screen's context goes to the kernel, and with
// desktop composition it is a copy back from the composed desktop, reported at
// milliseconds a call. One read a tick, of a few hundred pixels, is the least a
// tick can do without a change-tracking source (Desktop Duplication).
#pragma once

#include "gdi/Gdi.h" // windows.h, as every file of the program includes it

namespace desktop {

// The rectangle, relative to the pointer's pixel, that each tick reads after
// asking where the pointer is. The pointer's own pixel is always copied too.
void KeepReady(int left, int top, int width, int height);

// For nullptr, the screen context: made on first use and the same for the whole
// run; its coordinates are the screen's (the virtual screen's, in physical
// pixels), and only the copied area holds pixels. Reading outside it gives
// CLR_INVALID from GetPixel. For a window, the system's GetDC.
HDC ScreenContext(HWND window);

// The system's GetCursorPos, then, once the screen context exists, a fresh copy
// of the area around *point. When the position cannot be had (a secure desktop),
// the copy is taken around whatever *point holds, as a direct read of the
// screen would be; when the screen cannot be read, nothing of the area can be
// read from the context either (GetPixel gives CLR_INVALID, a blit draws nothing).
BOOL ReadPointer(LPPOINT point);

} // namespace desktop
