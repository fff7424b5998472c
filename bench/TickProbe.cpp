// The program as it ships, plus a count of its ticks, for bench/program-ticks.sh.
// main is the program's own (ui/src/main.cpp) with one addition: the form's timer
// handler is wrapped to count the ticks that ran to the end and to note when the
// first one did. Output on stdout:
//   first_frame_ms=M                       once, after the first tick
//   mark ticks=N seconds=S                 on SIGUSR1
//   ticks=N seconds=S first_frame_ms=M     on SIGTERM or SIGINT, then it exits
// S counts from the end of the first tick; M from the exec of the probe, taken from
// TIVOREL_PROBE_EXEC_TIME (Unix time in seconds, e.g. bash's $EPOCHREALTIME) when
// set, else from the process start time the kernel keeps (10 ms steps).
#include "forms/Application.h"
#include "ui/ProgramScreen.h"
#include "ui/Unit1.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

namespace {

std::int64_t Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// On the monotonic clock, so that the first tick can be measured from it.
std::int64_t ExecTime() {
    const std::int64_t monotonic = Now(CLOCK_MONOTONIC);
    if (const char* text = std::getenv("TIVOREL_PROBE_EXEC_TIME"); text && *text) {
        const double seconds = std::strtod(text, nullptr);
        const auto realtime = static_cast<std::int64_t>(seconds * 1e9);
        return monotonic - (Now(CLOCK_REALTIME) - realtime);
    }
    // Field 22 of /proc/self/stat: start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')'); // the command name may hold spaces
    if (end == std::string::npos)
        return monotonic;
    const char* p = text.c_str() + end + 2;
    for (int field = 3; field < 22 && *p; ++field)
        while (*p && *p++ != ' ') {
        }
    const double started = std::strtod(p, nullptr) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return monotonic - (Now(CLOCK_BOOTTIME) - static_cast<std::int64_t>(started * 1e9));
}

std::int64_t execNs = 0;
std::atomic<std::uint64_t> ticks{0};
std::atomic<std::int64_t> firstTickNs{0}; // 0 until the first tick has ended

// What follows runs in signal handlers too: no stdio, no allocation.
struct Line {
    char text[160];
    size_t length = 0;

    void Add(const char* s) {
        while (*s && length < sizeof text)
            text[length++] = *s++;
    }
    void Add(std::uint64_t n) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (count && length < sizeof text)
            text[length++] = digits[--count];
    }
    // Nanoseconds in the given unit with three decimals.
    void AddFixed(std::int64_t ns, std::int64_t unit) {
        if (ns < 0) {
            Add("-");
            ns = -ns;
        }
        const auto thousandths = static_cast<std::uint64_t>(ns / (unit / 1000));
        Add(thousandths / 1000);
        Add(".");
        const std::uint64_t rest = thousandths % 1000;
        Add(rest < 100 ? (rest < 10 ? "00" : "0") : "");
        Add(rest);
    }
    void Write() const {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = write(STDOUT_FILENO, text + done, length - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
};

void AddCount(Line& line) {
    const std::int64_t first = firstTickNs.load();
    line.Add("ticks=");
    line.Add(ticks.load());
    line.Add(" seconds=");
    line.AddFixed(first ? Now(CLOCK_MONOTONIC) - first : 0, 1'000'000'000);
}

void OnMark(int) {
    Line line;
    line.Add("mark ");
    AddCount(line);
    line.Add("\n");
    line.Write();
}

void OnEnd(int) {
    Line line;
    AddCount(line);
    line.Add(" first_frame_ms=");
    const std::int64_t first = firstTickNs.load();
    line.AddFixed(first ? first - execNs : -1'000'000, 1'000'000);
    line.Add("\n");
    line.Write();
    _exit(0);
}

void InstallHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = OnMark;
    sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = OnEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void CountTicks(TTimer& timer) {
    TNotifyEvent tick = timer.OnTimer;
    timer.OnTimer = [tick](TObject* sender) {
        tick(sender);
        if (ticks.fetch_add(1) == 0) {
            const std::int64_t now = Now(CLOCK_MONOTONIC);
            firstTickNs.store(now);
            Line line;
            line.Add("first_frame_ms=");
            line.AddFixed(now - execNs, 1'000'000);
            line.Add("\n");
            line.Write();
        }
    };
}

} // namespace

int main(int argc, char** argv) {
    execNs = ExecTime();
    InstallHandlers();
    // As the program's own start does: an X server that has gone must not end
    // the probe by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    TApplication application;
    Application->Initialize(argc, argv);
    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    const auto screen = OpenProgramScreen();
    Application->CreateForm(Form1);
    CountTicks(*Form1->Timer1);
    Application->Run();
    return 0;
}
