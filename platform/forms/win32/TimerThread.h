// A waitable timer, and a thread of its own that waits on it and posts one
// message to a window each time it fires: the ticks of a TTimer, the paint slot
// of a form.
//
// SetTimer's WM_TIMER comes no sooner than every 10 ms or so, and then only at
// the system's timer resolution (15.6 ms unless some program raised it). The
// waitable timer is a high-resolution one (Windows 10 1803 and later), which
// keeps its time without changing the resolution of the whole system; raising
// that (timeBeginPeriod) would keep the processor out of its power-saving states
// for as long as the program runs, on Windows before 10 2004 for every program.
// Where the system refuses a high-resolution timer, a plain one fires at the
// system's resolution instead, and the program asks for nothing finer.
//
// At most one message is ever waiting: the window's handler says when it has
// taken it (Taken), and only then may the next firing post again, so a slow
// handler is followed by one message, not by a burst. A firing that found its
// message still waiting is not lost: the message is posted again as soon as
// the waiting one is taken, late rather than never.
#pragma once

#include "Win32Backend.h"

#include <atomic>
#include <chrono>
#include <thread>

class TimerThread {
  public:
    TimerThread(HWND target, UINT message);
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Fires after due, then every period (0: once), in place of what was set
    // before; the thread starts with the first. False when the system gave no
    // timer: then nothing will fire.
    bool Set(std::chrono::nanoseconds due, std::chrono::milliseconds period);

    // Nothing fires or is posted once this returns, and a message posted and not
    // yet taken is taken away.
    void Cancel();

    // The handler has the message: the next firing may post one, and a firing
    // that came while it waited posts now.
    void Taken();

  private:
    void Wait();

    HWND target_;
    UINT message_;
    HANDLE waitable_ = nullptr;
    HANDLE stop_ = nullptr; // manual reset: set, it ends the thread's wait
    std::thread waiter_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> missed_{false}; // a firing found the message waiting
};
