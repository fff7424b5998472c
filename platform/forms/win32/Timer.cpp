#include "Win32Backend.h"

#include <mmsystem.h>

#include <atomic>

using namespace forms_win32;

// A multimedia timer drives the ticks: SetTimer's WM_TIMER comes no faster than
// every 10 ms or so, a 1 ms request included. The multimedia timer calls back on
// a thread of its own, which posts one message to a window of the timer's on the
// UI thread; the tick runs when that message is dispatched, by whichever message
// loop is running (a message box's too). At most one such message is ever
// waiting, so a slow handler is followed by one tick, not by a burst.
//
// Posted messages come out of the queue before input, painting and timers, so
// ticks one after another could freeze the window: with a handler that takes
// longer than the period the next tick is always waiting. A tick that finds
// input waiting gives way to it (a few times in a row at most); a tick paints
// what it changed, and hands out the timer messages that are due, before the
// next one can come. Those timers include the system's own: the caret's blink,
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
    }

    ~TimerPeer() override {
        Configure(0);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }

    void Start(unsigned milliseconds) override { Configure(milliseconds); }
    void Stop() override { Configure(0); }

  private:
    void Configure(unsigned milliseconds) {
        if (event) {
            // TIME_KILL_SYNCHRONOUS: no callback runs once this returns.
            timeKillEvent(event);
            event = 0;
            timeEndPeriod(1);
        }
        // A tick of the old period still waiting is not one of the new.
        MSG stale;
        while (PeekMessageW(&stale, window, WM_TIVOREL_TICK, WM_TIVOREL_TICK, PM_REMOVE)) {
        }
        pending = false;
        if (milliseconds == 0)
            return;
        timeBeginPeriod(1);
        event = timeSetEvent(milliseconds, 1, &TimerPeer::Expired, reinterpret_cast<DWORD_PTR>(this),
                             TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
        if (!event)
            timeEndPeriod(1);
    }

    // On the multimedia timer's thread.
    static void CALLBACK Expired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<TimerPeer*>(user);
        if (!self->pending.exchange(true))
            PostMessageW(self->window, WM_TIVOREL_TICK, 0, 0);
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
        MSG paint;
        for (int i = 0; i < MaxPaints && PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
            DispatchMessageW(&paint);
        MSG due;
        for (int i = 0; i < MaxTimers && PeekMessageW(&due, nullptr, WM_TIMER, WM_SYSTEM_TIMER, PM_REMOVE);
             ++i)
            DispatchMessageW(&due);
    }

    TTimer& timer;
    HWND window = nullptr;
    UINT event = 0;
    std::atomic<bool> pending{false};
    int yields = 0;
};

} // namespace

std::unique_ptr<TTimerPeer> forms_backend::NewTimerPeer(TTimer& timer) {
    return std::make_unique<TimerPeer>(timer);
}
