// What one tick of the main window asks of the system, counted at the program's
// own imports: a tick never reads the screen (the screen's capture thread does,
// and the tick takes its newest sample), makes and destroys no GDI object, and
// draws the noise view without a call per pixel.
// A tick here is what the timer's tick does: the handler, then the painting it
// caused. The program itself never raises the system's timer resolution.
#include "GdiCallCounter.h"
#include "desktop/Desktop.h"
#include "ui/ProgramScreen.h"
#include "ui/Unit1.h"
#include "win32/BackendProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int WarmUpTicks = 10;
constexpr int TicksCounted = 50;

struct CountedTicks {
    std::vector<GdiCalls> ticks;
    std::vector<std::pair<std::string, long>> byFunction;
    // The counter saw the capture thread read the screen, so that it would have
    // seen the window's thread do so.
    bool sawReadsElsewhere = false;
};

class TickCostTest : public testing::Test {
  protected:
    TickCostTest() {
        app.Initialize();
        app.SetTitle("Tivorel");
        app.SetMessageBoxHook([](const std::string&, const std::string&, TMessageBoxIcon) {});
        screen = OpenProgramScreen(); // as the program opens it
        app.CreateForm(Form1);
        Form1->Timer1->SetEnabled(false); // the test runs the ticks
        Form1->Show();
        PumpUntil([] { return IsWindowVisible(WindowOf(*Form1)) != FALSE; });
        ParkPointerAwayFromTheWindow();
    }
    ~TickCostTest() override {
        SignalPresent = true;
        Form1 = nullptr;
    }

    // A corner of the screen the window does not come near, so that nothing of
    // the window is magnified and no mouse message reaches the image.
    static void ParkPointerAwayFromTheWindow() {
        RECT window{};
        GetWindowRect(WindowOf(*Form1), &window);
        InflateRect(&window, 40, 40);
        const int right = GetSystemMetrics(SM_CXSCREEN) - 10;
        const int bottom = GetSystemMetrics(SM_CYSCREEN) - 10;
        for (const POINT corner :
             {POINT{right, bottom}, POINT{10, bottom}, POINT{right, 10}, POINT{10, 10}}) {
            if (!PtInRect(&window, corner)) {
                SetCursorPos(corner.x, corner.y);
                // Until the screen's newest sample has it.
                ASSERT_TRUE(PumpUntil([corner] {
                    POINT at{};
                    return desktop::GetCursorPos(&at) && at.x == corner.x && at.y == corner.y;
                }));
                return;
            }
        }
        FAIL() << "the window covers every corner of the screen";
    }

    static void Tick() {
        Form1->Timer1Timer(Form1->Timer1);
        Application->ProcessMessages();
    }

    // Each counted tick's calls, after the warm-up ticks have made whatever is
    // made once; and each counted function's calls over all of them.
    static CountedTicks CountTicks() {
        for (int i = 0; i < WarmUpTicks; ++i)
            Tick();
        const GdiCallCounter counter;
        CountedTicks counted;
        const std::vector<long> before = counter.CallsByFunction();
        for (int i = 0; i < TicksCounted; ++i) {
            const GdiCalls start = counter.Calls();
            Tick();
            counted.ticks.push_back(counter.Calls() - start);
        }
        counted.sawReadsElsewhere = PumpUntil([&] { return counter.Calls().screenReadsElsewhere > 0; });
        const std::vector<long> after = counter.CallsByFunction();
        for (std::size_t f = 0; f < after.size(); ++f)
            if (after[f] != before[f])
                counted.byFunction.emplace_back(counter.Counted()[f], after[f] - before[f]);
        return counted;
    }

    TApplication app;
    std::unique_ptr<session::SessionScreen> screen;
};

GdiCalls Total(const std::vector<GdiCalls>& ticks) {
    GdiCalls total;
    for (const GdiCalls& t : ticks) {
        total.screenReads += t.screenReads;
        total.objectsMade += t.objectsMade;
        total.objectsDestroyed += t.objectsDestroyed;
        total.pixelCalls += t.pixelCalls;
        total.screenDcsTaken += t.screenDcsTaken;
        total.screenReadsElsewhere += t.screenReadsElsewhere;
    }
    return total;
}

// The largest count of one kind in a single tick.
long Most(const std::vector<GdiCalls>& ticks, long GdiCalls::*field) {
    long most = 0;
    for (const GdiCalls& t : ticks)
        most = std::max(most, t.*field);
    return most;
}

// The figures go to the log whether the test passes or not.
void PrintTable(const char* scenario, const CountedTicks& counted) {
    const std::vector<GdiCalls>& ticks = counted.ticks;
    const GdiCalls total = Total(ticks);
    const auto n = static_cast<double>(ticks.size());
    std::printf("%s, per tick over %zu ticks (mean / most in one tick):\n", scenario, ticks.size());
    std::printf("  %-18s %10s %8s\n", "", "mean", "most");
    const struct {
        const char* name;
        long GdiCalls::*field;
    } rows[] = {{"screen reads", &GdiCalls::screenReads},
                {"objects made", &GdiCalls::objectsMade},
                {"objects destroyed", &GdiCalls::objectsDestroyed},
                {"pixel calls", &GdiCalls::pixelCalls},
                {"screen DCs taken", &GdiCalls::screenDcsTaken},
                {"reads elsewhere", &GdiCalls::screenReadsElsewhere}};
    for (const auto& row : rows)
        std::printf("  %-18s %10.1f %8ld\n", row.name, static_cast<double>(total.*row.field) / n,
                    Most(ticks, row.field));
    std::printf("  calls per tick, by function:\n");
    for (const auto& [function, calls] : counted.byFunction)
        std::printf("    %-28s %10.1f\n", function.c_str(), static_cast<double>(calls) / n);
    std::fflush(stdout);
}

TEST_F(TickCostTest, PointerStillReadsNoScreenAndMakesNoObject) {
    const CountedTicks counted = CountTicks();
    PrintTable("Pointer still", counted);
    const GdiCalls total = Total(counted.ticks);
    EXPECT_TRUE(counted.sawReadsElsewhere)
        << "the counter saw no screen read at all: is the screen read some other way?";
    EXPECT_EQ(total.screenReads, 0) << total;
    EXPECT_EQ(total.objectsMade, 0) << total;
    EXPECT_EQ(total.objectsDestroyed, 0) << total;
}

TEST_F(TickCostTest, NoiseIsWrittenWithoutPixelCallsOrNewObjects) {
    SignalPresent = false; // as when the pointer is over the magnifier
    const CountedTicks counted = CountTicks();
    PrintTable("Pointer over the magnifier (noise)", counted);
    const GdiCalls total = Total(counted.ticks);
    EXPECT_EQ(total.screenReads, 0) << total;
    EXPECT_EQ(total.pixelCalls, 0) << total;
    EXPECT_EQ(total.objectsMade, 0) << total;
    EXPECT_EQ(total.objectsDestroyed, 0) << total;
}

// The counter's notion of the screen, on the system the tests run on: if it
// missed the screen's DC, the figures above would say nothing.
TEST(ScreenDc, IsTheWholeScreensDisplayDcAndNothingElse) {
    const HWND desktop = GetDesktopWindow();
    const HWND own =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    struct Case {
        const char* name;
        HDC dc;
        bool screen;
    };
    const Case cases[] = {
        {"GetDC(NULL)", GetDC(nullptr), true},
        {"GetDC(desktop)", GetDC(desktop), true},
        {"GetWindowDC(NULL)", GetWindowDC(nullptr), true},
        {"GetDCEx(NULL)", GetDCEx(nullptr, nullptr, DCX_WINDOW), true},
        {"CreateDC(DISPLAY)", CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr), true},
        {"memory DC", CreateCompatibleDC(nullptr), false},
        {"a window's DC", GetDC(own), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScreenDc(c.dc), c.screen) << c.name;
    for (const Case& c : cases) {
        if (GetObjectType(c.dc) == OBJ_MEMDC || std::string(c.name) == "CreateDC(DISPLAY)")
            DeleteDC(c.dc);
        else if (c.dc)
            ReleaseDC(WindowFromDC(c.dc), c.dc);
    }
    DestroyWindow(own);
}

// Raising the system's timer resolution keeps the processor from its power
// saving for as long as the program runs; the program's timer does without.
bool ImportsTimerResolution(const std::vector<ImportedFunction>& imports, std::string& which) {
    for (const ImportedFunction& f : imports)
        for (const char* name :
             {"timeBeginPeriod", "timeSetEvent", "NtSetTimerResolution", "ZwSetTimerResolution"})
            if (f.function == name)
                which += f.dll + "!" + f.function + " ";
    return !which.empty();
}

bool Imports(const std::vector<ImportedFunction>& imports, const char* dll, const char* function) {
    return std::any_of(imports.begin(), imports.end(), [&](const ImportedFunction& f) {
        return SameDll(f.dll, dll) && f.function == function;
    });
}

// The program as built, next to this test: a path of the build's, which under
// Wine is on the drive that maps the Unix root.
std::wstring ProgramFile() {
    std::string path = TIVOREL_PROGRAM_FILE;
    if (!path.empty() && path.front() == '/')
        path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return std::wstring(path.begin(), path.end());
}

TEST(TimerResolution, NeitherTheseTestsNorTheProgramImportTimeBeginPeriod) {
    const std::vector<ImportedFunction> own = ImportsOf(GetModuleHandleW(nullptr));
    const std::vector<ImportedFunction> program = ImportsOfFile(ProgramFile());
    // Both lists were read: each holds what the tick is known to call.
    ASSERT_TRUE(Imports(own, "user32.dll", "GetCursorPos"));
    ASSERT_TRUE(Imports(program, "user32.dll", "GetCursorPos")) << TIVOREL_PROGRAM_FILE;
    std::string which;
    EXPECT_FALSE(ImportsTimerResolution(own, which)) << which;
    which.clear();
    EXPECT_FALSE(ImportsTimerResolution(program, which)) << which;
}

} // namespace
