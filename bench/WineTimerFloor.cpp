// The most ticks a 1 ms timer gives a Windows program here, for bench/wine-ticks.sh
// to print beside the program's: a high-resolution waitable timer with a 1 ms
// period, as the program's tick uses (platform/forms/win32/TimerThread.h), and a
// thread that only counts its signals. No window, no message, nothing drawn.
//
//   tivorel_win32_timer_floor.exe RESULT_FILE [SECONDS] [WARM_UP_SECONDS]
//
// The same protocol as tivorel_win32_tick_probe.exe: after WARM_UP_SECONDS
// (default 2) it writes "start" to RESULT_FILE, then, SECONDS (default 10) later,
// "ticks=N seconds=S", and goes on waking until ended, so that its CPU time can
// still be read.
#include <windows.h>

#include "WineSeconds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Write(const char* file, const char* line) {
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%s\n", line);
        std::fclose(out);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RESULT_FILE [SECONDS] [WARM_UP_SECONDS]\n", argv[0]);
        return 2;
    }
    const char* resultFile = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    const double warmUp = argc > 3 ? std::atof(argv[3]) : 2;

    // Not in every MinGW-w64's headers yet; Windows before 10 1803 refuses it.
    constexpr DWORD HighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolution, TIMER_ALL_ACCESS);
    if (!timer)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    LARGE_INTEGER due{};
    due.QuadPart = -10'000; // 1 ms, in 100 ns units
    if (!timer || !SetWaitableTimer(timer, &due, 1, nullptr, nullptr, FALSE)) {
        std::fprintf(stderr, "tivorel_win32_timer_floor: no waitable timer (error %lu)\n", GetLastError());
        return 1;
    }
    // As the program's timer thread waits.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    const double began = Seconds();
    double windowStart = 0;
    std::uint64_t ticks = 0;
    bool done = false;
    while (WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
        if (done)
            continue;
        const double now = Seconds();
        if (windowStart == 0) {
            if (now - began >= warmUp) {
                windowStart = now;
                Write(resultFile, "start");
            }
            continue;
        }
        ++ticks;
        if (now - windowStart >= seconds) {
            done = true;
            char line[96];
            std::snprintf(line, sizeof line, "ticks=%llu seconds=%f", static_cast<unsigned long long>(ticks),
                          now - windowStart);
            Write(resultFile, line);
        }
    }
    return 0;
}
