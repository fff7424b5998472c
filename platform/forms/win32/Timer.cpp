#include "TimerThread.h"
#include "Win32Backend.h"

#include <chrono>
#include <optional>

using namespace forms_win32;

// A timer thread of the timer's own (TimerThread.h) drives the ticks: it posts
// one message to a window of the timer's on the UI thread, and the tick runs
// when that message is dispatched, by whichever message loop is running (a
// message box's too). Stopping joins the thread, so nothing is posted once the
// timer has stopped.
//
// Posted messages come out of the queue before input, painting and timers, so
// ticks one after another could freeze the window: with a handler that takes
// longer than the period the next tick is always waiting. A tick that finds
// input waiting gives way to it (a few times in a row at most); a tick hands
// out the timer messages that are due, and paints what it and they changed,
// before the next one can come. Those timers include the system's own: the
// caret's blink, and the mouse tracking that tells a control the pointer has
// left it (under Wine a timer checks where the pointer went), which would never
// fire else. A form's paint slot is a posted message too, which paints as it is
// dispatched, in its turn among the ticks.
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
        ticks.emplace(window, WM_TIVOREL_TICK);
    }

    ~TimerPeer() override {
        ticks.reset(); // joins the thread
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }

    void Start(unsigned milliseconds) override { Configure(milliseconds); }
    void Stop() override { Configure(0); }

  private:
    void Configure(unsigned milliseconds) {
        // A tick of the old period still waiting is not one of the new.
        ticks->Cancel();
        if (milliseconds != 0) {
            const std::chrono::milliseconds period(milliseconds);
            ticks->Set(period, period);
        }
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIVOREL_TICK)
            if (auto* self = reinterpret_cast<TimerPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
                self->Tick();
                return 0;
            }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The tick's message. Posted messages come out of every loop (a message
    // box's too) before input, paints and timers, which only the tick can then
    // let through before the next one.
    void Tick() {
        // Taken before the handler runs: a modal loop inside it keeps the ticks coming.
        ticks->Taken();
        if (GiveWayToInput())
            return;
        TTimerAccess::Tick(timer);
        HandOutDueTimers();
        PaintWhatChanged();
    }

    // Input waiting goes first, a few ticks in a row at most.
    bool GiveWayToInput() {
        if (HIWORD(GetQueueStatus(QS_INPUT)) != 0 && yields < MaxYields) {
            ++yields;
            return true;
        }
        yields = 0;
        return false;
    }

    // The timers that are due, the system's own among them; what they change is
    // painted with the tick's changes.
    static void HandOutDueTimers() {
        MSG due;
        for (int i = 0; i < MaxTimers && PeekMessageW(&due, nullptr, WM_TIMER, WM_SYSTEM_TIMER, PM_REMOVE);
             ++i)
            DispatchMessageW(&due);
    }

    static void PaintWhatChanged() {
        MSG paint;
        for (int i = 0; i < MaxPaints && PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
            DispatchMessageW(&paint);
    }

    TTimer& timer;
    HWND window = nullptr;
    std::optional<TimerThread> ticks;
    int yields = 0;
};

} // namespace

std::unique_ptr<TTimerPeer> forms_backend::NewTimerPeer(TTimer& timer) {
    return std::make_unique<TimerPeer>(timer);
}
