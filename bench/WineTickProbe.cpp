// The Windows program as it ships, plus a count of its ticks, for
// bench/wine-ticks.sh. main is the program's own (ui/src/main.cpp) with one addition:
// the form's timer handler is wrapped to count the ticks that ran to the end.
//
//   tivorel_win32_tick_probe.exe RESULT_FILE [SECONDS] [WARM_UP_SECONDS]
//
// After WARM_UP_SECONDS (default 2) of ticks it writes "start" to RESULT_FILE,
// then, SECONDS (default 10) later, "ticks=N seconds=S handler_ms=H", H being the
// mean time spent in the tick handler itself. It goes on running until ended, so
// that whoever measures it can still read its CPU time.
#include "forms/Application.h"
#include "ui/ProgramScreen.h"
#include "ui/Unit1.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

namespace {

double Seconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Measurement {
    std::string resultFile;
    double seconds = 10;
    double warmUp = 2;
    double firstTick = 0;
    double windowStart = 0;
    std::uint64_t ticks = 0;
    double inHandler = 0;
    bool done = false;

    void Write(const std::string& line) const {
        if (FILE* file = std::fopen(resultFile.c_str(), "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    // After each tick that ran to the end, which began at began.
    void Counted(double began) {
        if (done)
            return;
        const double now = Seconds();
        if (firstTick == 0)
            firstTick = now;
        if (windowStart == 0) {
            if (now - firstTick < warmUp)
                return;
            windowStart = now;
            Write("start");
            return;
        }
        ++ticks;
        inHandler += now - began;
        if (now - windowStart >= seconds) {
            done = true;
            Write("ticks=" + std::to_string(ticks) + " seconds=" + std::to_string(now - windowStart) +
                  " handler_ms=" + std::to_string(1000 * inHandler / static_cast<double>(ticks)));
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RESULT_FILE [SECONDS] [WARM_UP_SECONDS]\n", argv[0]);
        return 2;
    }
    Measurement measurement;
    measurement.resultFile = argv[1];
    if (argc > 2)
        measurement.seconds = std::atof(argv[2]);
    if (argc > 3)
        measurement.warmUp = std::atof(argv[3]);

    TApplication application;
    Application->Initialize(argc, argv);
    const auto screen = OpenProgramScreen();

    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    Application->CreateForm(Form1);
    TNotifyEvent tick = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [tick, &measurement](TObject* sender) {
        const double began = Seconds();
        tick(sender);
        measurement.Counted(began);
    };
    Application->Run();
    return 0;
}
