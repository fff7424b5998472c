// The Windows program as it ships, plus a count of its ticks, for
// bench/wine-ticks.sh. main is the program's own (ui/src/main.cpp) with one addition:
// the form's timer handler is wrapped to count the ticks that ran to the end.
//
//   tivorel_win32_tick_probe.exe RESULT_FILE [SECONDS] [WARM_UP_SECONDS]
//                                [--read-cost-ms MS] [--model capture|on-tick] [--typing]
//
// After WARM_UP_SECONDS (default 2) of ticks it writes "start" to RESULT_FILE,
// then, SECONDS (default 10) later, "ticks=N seconds=S handler_ms=H", H being the
// mean time spent in the tick handler itself. It goes on running until ended, so
// that whoever measures it can still read its CPU time.
//
//   --read-cost-ms MS  a modelled cost of reading the screen, as on a composed
//                      desktop, where a read of the screen waits about a frame
//                      (16.7 ms at 60 Hz) for the compositor; default 0
//   --model capture    the program as it is: each read on the capture thread
//                      waits that long on top of its own (the default)
//   --model on-tick    the design before the capture thread: the wait is made
//                      once per tick inside the tick handler, before it runs,
//                      where that design read the screen
//   --typing           while measuring, types into the first coordinate field
//                      (Edit1) every 100 ms, a digit and a backspace by turns,
//                      and adds to the line "keys=K shown=M missed=X
//                      type_p50_ms= type_p99_ms= type_max_ms=": from each key
//                      sent (SendInput) to the field's paint of the text that
//                      key made. A key whose text was never painted (the next
//                      key came first, or none by the window's end) is missed;
//                      the last key is sent a second before the end.
#include "WineSeconds.h"
#include "forms/Application.h"
#include "gdi/Pacing.h"
#include "ui/ProgramScreen.h"
#include "ui/Unit1.h"
#include "win32/Win32Backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

namespace {

// Waits cost on a high-resolution timer: a Sleep would round up to the
// system's 15.6 ms.
class Wait {
  public:
    explicit Wait(std::chrono::nanoseconds cost) : cost_(cost), timer_(NewHighResolutionTimer()) {}
    ~Wait() {
        if (timer_)
            CloseHandle(timer_);
    }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    void operator()() const {
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<long long>(1, cost_.count() / 100);
        if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer_, INFINITE);
    }

  private:
    std::chrono::nanoseconds cost_;
    HANDLE timer_;
};

// Types into a field from a thread of its own and times each key to the
// field's paint of its text. The field's window procedure is wrapped on the
// window's thread; the keys go through the system's input queue, as a user's.
class Typist {
  public:
    static constexpr std::chrono::milliseconds Every{100};

    void Start(HWND form, HWND field, double stopAt) {
        instance_ = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
        SetForegroundWindow(form);
        SetFocus(field);
        // The caret at the end: each digit then adds one and each backspace takes it away.
        const LRESULT length = SendMessageW(field, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(length), length);
        thread_ = std::thread([this, stopAt] { Type(stopAt); });
    }

    ~Typist() {
        if (thread_.joinable())
            thread_.join();
    }

    // "keys=... type_max_ms=...", once the keys are all sent.
    std::string Result() {
        if (thread_.joinable())
            thread_.join();
        const std::lock_guard lock(mutex_);
        std::vector<double> sorted = latencies_;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            if (sorted.empty())
                return 0.0;
            // Nearest rank.
            const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size()) + 0.999999);
            return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
        };
        const std::size_t keys = sent_.size();
        return "keys=" + std::to_string(keys) + " shown=" + std::to_string(sorted.size()) +
               " missed=" + std::to_string(keys - sorted.size()) + " type_p50_ms=" + std::to_string(at(0.5)) +
               " type_p99_ms=" + std::to_string(at(0.99)) +
               " type_max_ms=" + std::to_string(sorted.empty() ? 0.0 : sorted.back());
    }

  private:
    void Type(double stopAt) {
        for (std::size_t key = 0; Seconds() < stopAt; ++key) {
            const WORD vk = key % 2 == 0 ? static_cast<WORD>('1' + (key / 2) % 9) : WORD{VK_BACK};
            INPUT input[2]{};
            for (INPUT& one : input) {
                one.type = INPUT_KEYBOARD;
                one.ki.wVk = vk;
                one.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
            }
            input[1].ki.dwFlags = KEYEVENTF_KEYUP;
            {
                const std::lock_guard lock(mutex_);
                sent_.push_back(Seconds());
            }
            SendInput(2, input, sizeof(INPUT));
            std::this_thread::sleep_for(Every);
        }
    }

    // On the window's thread.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const LRESULT result = CallWindowProcW(previous_, window, message, wParam, lParam);
        if (message == WM_CHAR && (wParam == VK_BACK || (wParam >= '0' && wParam <= '9'))) {
            ++taken_;
        } else if (message == WM_PAINT && taken_ > shown_) {
            // The paint showed the text of the newest key taken; any taken
            // between it and the last one shown were never on the screen.
            const double now = Seconds();
            const std::lock_guard lock(mutex_);
            if (taken_ <= sent_.size())
                latencies_.push_back(1000 * (now - sent_[taken_ - 1]));
            shown_ = taken_;
        }
        return result;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return instance_->Handle(window, message, wParam, lParam);
    }

    static inline Typist* instance_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<double> sent_;      // when each key was sent
    std::vector<double> latencies_; // ms, of the keys shown
    std::size_t taken_ = 0;         // keys the field has taken, on the window's thread
    std::size_t shown_ = 0;         // of those, up to which the field has painted
};

struct Measurement {
    std::string resultFile;
    double seconds = 10;
    double warmUp = 2;
    double firstTick = 0;
    double windowStart = 0;
    std::uint64_t ticks = 0;
    double inHandler = 0;
    bool done = false;
    Typist* typist = nullptr;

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
            if (typist)
                typist->Start(Form1->Handle().window, Form1->Edit1->Handle().window, now + seconds - 1);
            Write("start");
            return;
        }
        ++ticks;
        inHandler += now - began;
        if (now - windowStart >= seconds) {
            done = true;
            std::string line = "ticks=" + std::to_string(ticks) +
                               " seconds=" + std::to_string(now - windowStart) +
                               " handler_ms=" + std::to_string(1000 * inHandler / static_cast<double>(ticks));
            if (typist)
                line += " " + typist->Result();
            Write(line);
        }
    }
};

bool Flag(const char* argument) {
    return std::strncmp(argument, "--", 2) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto usage = [&] {
        std::fprintf(stderr,
                     "usage: %s RESULT_FILE [SECONDS] [WARM_UP_SECONDS] [--read-cost-ms MS]"
                     " [--model capture|on-tick] [--typing]\n",
                     argv[0]);
        return 2;
    };
    if (argc < 2 || Flag(argv[1]))
        return usage();
    Measurement measurement;
    measurement.resultFile = argv[1];
    int next = 2;
    if (next < argc && !Flag(argv[next]))
        measurement.seconds = std::atof(argv[next++]);
    if (next < argc && !Flag(argv[next]))
        measurement.warmUp = std::atof(argv[next++]);
    double readCostMs = 0;
    bool onTick = false;
    bool typing = false;
    for (; next < argc; ++next) {
        const std::string flag = argv[next];
        if (flag == "--read-cost-ms" && next + 1 < argc) {
            readCostMs = std::atof(argv[++next]);
        } else if (flag == "--model" && next + 1 < argc) {
            const std::string model = argv[++next];
            if (model != "capture" && model != "on-tick")
                return usage();
            onTick = model == "on-tick";
        } else if (flag == "--typing") {
            typing = true;
        } else {
            return usage();
        }
    }
    const auto readCost =
        std::chrono::nanoseconds(static_cast<long long>(std::max(0.0, readCostMs) * 1'000'000));

    TApplication application;
    Application->Initialize(argc, argv);
    const auto screen = OpenProgramScreen([&](session::ScreenOptions& options) {
        if (!onTick)
            options.modelledReadCost = readCost;
    });

    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    Application->CreateForm(Form1);
    Typist typist;
    if (typing)
        measurement.typist = &typist;
    const Wait readTheScreen(onTick ? readCost : std::chrono::nanoseconds{0});
    const bool waitInTick = onTick && readCost.count() > 0;
    TNotifyEvent tick = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [tick, &measurement, &readTheScreen, waitInTick](TObject* sender) {
        const double began = Seconds();
        if (waitInTick)
            readTheScreen();
        tick(sender);
        measurement.Counted(began);
    };
    Application->Run();
    return 0;
}
