// Costs of a whole tick of the main window, painting aside: the real TForm1 on
// Qt's offscreen platform over a screen in memory, its timer's handler called
// directly. What the tick asks of a real display is left out, so what is seen here
// is the program's own work per tick: the frame, the captions and their sizes, the
// composition and the picture's assignment.
#include "desktop/Desktop.h"
#include "desktop/FakeScreen.h"
#include "forms/Application.h"
#include "ui/Unit1.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;

// The toolkit once for the whole run; the tests' main window does the same.
void InitializeToolkit() {
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_core";
        static char* argv[] = {name, nullptr};
        static TApplication toolkit;
        toolkit.Initialize(argc, argv);
        return true;
    }();
    (void)done;
}

// A screen of many colours, so that each move shows new pixels and new captions.
class WholeTick {
  public:
    WholeTick() : screen_(ScreenWidth, ScreenHeight) {
        InitializeToolkit();
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                screen_.SetPixel(x, y, static_cast<COLORREF>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF);
        desktop::SetScreen(&screen_);
        app_.Initialize();
        SignalPresent = true;
        ScreenDC = nullptr;
        app_.CreateForm(Form1);
    }
    // The application, going after this, takes the form with it.
    ~WholeTick() { desktop::SetScreen(nullptr); }
    WholeTick(const WholeTick&) = delete;
    WholeTick& operator=(const WholeTick&) = delete;

    void Tick() { Form1->Timer1->OnTimer(Form1->Timer1); }
    desktop::FakeScreen& Screen() { return screen_; }

  private:
    desktop::FakeScreen screen_;
    TApplication app_;
};

// The pointer moved one pixel before each tick, across the screen and back, so
// the readouts, the pointer's captions and the enlargement change every time.
void BM_TickPointerMoved(benchmark::State& state) {
    WholeTick tick;
    int x = 100;
    int step = 1;
    for (auto _ : state) {
        x += step;
        if (x <= 100 || x >= ScreenWidth - 100)
            step = -step;
        tick.Screen().SetPointer(x, 500 + (x & 7));
        tick.Tick();
    }
}
BENCHMARK(BM_TickPointerMoved);

// The pointer and the screen at rest: what a tick costs when nothing changed.
void BM_TickStill(benchmark::State& state) {
    WholeTick tick;
    tick.Screen().SetPointer(960, 540);
    for (auto _ : state)
        tick.Tick();
}
BENCHMARK(BM_TickStill);

// The pointer over the magnifier: every tick a new noise frame.
void BM_TickNoise(benchmark::State& state) {
    WholeTick tick;
    tick.Screen().SetPointer(960, 540);
    SignalPresent = false;
    for (auto _ : state)
        tick.Tick();
    SignalPresent = true;
}
BENCHMARK(BM_TickNoise);

} // namespace
