#include "TimerThread.h"

#include "gdi/Pacing.h"

#include <algorithm>
#include <climits>

TimerThread::TimerThread(HWND target, UINT message)
    : target_(target), message_(message), waitable_(NewHighResolutionTimer()),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TimerThread::~TimerThread() {
    Cancel();
    if (stop_)
        CloseHandle(stop_);
    if (waitable_)
        CloseHandle(waitable_);
}

bool TimerThread::Set(std::chrono::nanoseconds due, std::chrono::milliseconds period) {
    if (!waitable_ || !stop_)
        return false;
    LARGE_INTEGER when{};
    // Relative, in 100 ns units; at least one, as 0 would mean "at once" only by luck.
    when.QuadPart = -std::max<long long>(1, (due.count() + 99) / 100);
    const LONG every = static_cast<LONG>(std::clamp<long long>(period.count(), 0, LONG_MAX));
    if (!SetWaitableTimer(waitable_, &when, every, nullptr, nullptr, FALSE))
        return false;
    if (!waiter_.joinable()) {
        if (!ResetEvent(stop_)) {
            CancelWaitableTimer(waitable_);
            return false;
        }
        waiter_ = std::thread([this] { Wait(); });
    }
    return true;
}

void TimerThread::Cancel() {
    if (waiter_.joinable()) {
        SetEvent(stop_);
        waiter_.join(); // nothing is posted once this returns
    }
    if (waitable_)
        CancelWaitableTimer(waitable_);
    MSG stale;
    while (PeekMessageW(&stale, target_, message_, message_, PM_REMOVE)) {
    }
    pending_ = false;
    missed_ = false;
}

void TimerThread::Taken() {
    pending_ = false;
    if (missed_.exchange(false) && !pending_.exchange(true))
        PostMessageW(target_, message_, 0, 0);
}

// On the thread, until stop is set.
void TimerThread::Wait() {
    // Its work is an exchange and a post at most: on time, it takes nothing from the others.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    // When both are signalled the wait names stop, the first.
    const HANDLE handles[] = {stop_, waitable_};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        if (!pending_.exchange(true))
            PostMessageW(target_, message_, 0, 0);
        else
            missed_ = true;
}
