#include "Win32Backend.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

using namespace forms_win32;

// A waitable timer of the timer's own drives the ticks: SetTimer's WM_TIMER
// comes no faster than every 10 ms or so, a 1 ms request included. The waitable
// timer is a high-resolution one (Windows 10 1803 and later), which keeps its
// period without changing the resolution of the whole system; raising that
// (timeBeginPeriod) would keep the processor out of its power-saving states for
// as long as the program runs, on Windows before 10 2004 for every program.
// Where the system refuses a high-resolution timer, a plain one ticks at the
// system's resolution instead, and the program asks for nothing finer.
//
// A thread of the timer's own waits on it and posts one message to a window of
// the timer's on the UI thread; the tick runs when that message is dispatched,
// by whichever message loop is running (a message box's too). At most one such
// message is ever waiting, so a slow handler is followed by one tick, not by a
// burst. Stopping wakes the thread through an event of its own and joins it, so
// nothing is posted once the timer has stopped.
//
// Posted messages come out of the queue before input, painting and timers, so
// ticks one after another could freeze the window: with a handler that takes
// longer than the period the next tick is always waiting. A tick that finds
// input waiting gives way to it (a few times in a row at most); a tick hands
// out the timer messages that are due, and paints what it and they changed,
// before the next one can come. Those timers include the system's own: the caret's blink,
// and the mouse tracking that tells a control the pointer has left it (under
// Wine a timer checks where the pointer went), which would never fire else.
namespace {

class TimerPeer final : public TTimerPeer {
  public:
    static constexpr int MaxYields = 8;
    // A window that never validates must not hold the tick forever.
    static constexpr int MaxPaints = 64;
    static constexpr int MaxTimers = 16;

    explicit TimerPeer(TTimer& owner) : timer(owner) {
        static const wchar_t* windowClass = [] {
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            description.lpfnWndProc = &TimerPeer::Procedure;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = L"TivorelTimer";
            RegisterClassExW(&description);
            return L"TivorelTimer";
        }();
        window = CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        waitable = NewWaitableTimer();
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    ~TimerPeer() override {
        Configure(0);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        if (stop)
            CloseHandle(stop);
        if (waitable)
            CloseHandle(waitable);
    }

    void Start(unsigned milliseconds) override { Configure(milliseconds); }
    void Stop() override { Configure(0); }

  private:
    // Not in every MinGW-w64's headers yet.
    static constexpr DWORD HighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

    static HANDLE NewWaitableTimer() {
        if (HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolution, TIMER_ALL_ACCESS))
            return timer;
        // Windows before 10 1803 does not know the flag.
        if (GetLastError() != ERROR_INVALID_PARAMETER)
            return nullptr;
        return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }

    void Configure(unsigned milliseconds) {
        if (waiter.joinable()) {
            SetEvent(stop);
            waiter.join(); // nothing is posted once this returns
            CancelWaitableTimer(waitable);
        }
        // A tick of the old period still waiting is not one of the new.
        MSG stale;
        while (PeekMessageW(&stale, window, WM_TIVOREL_TICK, WM_TIVOREL_TICK, PM_REMOVE)) {
        }
        pending = false;
        if (milliseconds == 0 || !waitable || !stop)
            return;
        const LONG period = static_cast<LONG>(std::min<unsigned>(milliseconds, LONG_MAX));
        LARGE_INTEGER due{};
        due.QuadPart = -10'000LL * period; // relative, in 100 ns units
        if (!ResetEvent(stop) || !SetWaitableTimer(waitable, &due, period, nullptr, nullptr, FALSE))
            return;
        waiter = std::thread([this] { Wait(); });
    }

    // On the timer's own thread, until stop is set.
    void Wait() {
        // Its work is an exchange and a post at most: on time, it takes nothing from the others.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        // When both are signalled the wait names stop, the first.
        const HANDLE handles[] = {stop, waitable};
        while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
            if (!pending.exchange(true))
                PostMessageW(window, WM_TIVOREL_TICK, 0, 0);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIVOREL_TICK)
            if (auto* self = reinterpret_cast<TimerPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
                self->Tick();
                return 0;
            }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Tick() {
        // Cleared before the handler runs: a modal loop inside it keeps the ticks coming.
        pending = false;
        if (HIWORD(GetQueueStatus(QS_INPUT)) != 0 && yields < MaxYields) {
            ++yields;
            return;
        }
        yields = 0;
        TTimerAccess::Tick(timer);
        // The timers before the paints: a form's paint slot (PacedPaints) is one
        // of them, and what it lets through is painted before the next tick too.
        MSG due;
        for (int i = 0; i < MaxTimers && PeekMessageW(&due, nullptr, WM_TIMER, WM_SYSTEM_TIMER, PM_REMOVE);
             ++i)
            DispatchMessageW(&due);
        MSG paint;
        for (int i = 0; i < MaxPaints && PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
            DispatchMessageW(&paint);
    }

    TTimer& timer;
    HWND window = nullptr;
    HANDLE waitable = nullptr;
    HANDLE stop = nullptr; // manual reset: set, it ends the thread's wait
    std::thread waiter;
    std::atomic<bool> pending{false};
    int yields = 0;
};

} // namespace

std::unique_ptr<TTimerPeer> forms_backend::NewTimerPeer(TTimer& timer) {
    return std::make_unique<TimerPeer>(timer);
}
