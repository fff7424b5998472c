// What paints and screen reads are paced by on Windows: the refresh rate of a
// monitor, and a timer that keeps time finer than the system's 15.6 ms.
#pragma once

#include "gdi/Gdi.h"

// In hertz, exact where the display path gives its rate as a fraction (60000/1001
// for a 59.94 Hz monitor), else the display mode's whole hertz; 0 where the
// monitor tells none.
double MonitorRefreshRate(HMONITOR monitor);

// A waitable timer of high resolution (Windows 10 1803 and later), which keeps
// its time without changing the resolution of the whole system; raising that
// (timeBeginPeriod) would keep the processor out of its power-saving states for
// as long as the program runs. Where the system refuses one, a plain timer,
// which fires at the system's resolution. nullptr when neither can be had;
// CloseHandle it.
HANDLE NewHighResolutionTimer();
