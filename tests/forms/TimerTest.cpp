#include "FormsTestSupport.h"
#include "forms/Timer.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TimerTest = FormsTest;

// Another timer's ticks pace a wait for what must not happen: once it has ticked
// that often, whatever else was due has been delivered too.
bool PaceTwentyTicks(TForm* form) {
    auto* pacer = new TTimer(form);
    pacer->SetInterval(1);
    int paced = 0;
    pacer->OnTimer = [&](TObject*) { ++paced; };
    const bool done = probe::PumpUntil([&] { return paced >= 20; });
    delete pacer;
    return done;
}

TEST_F(TimerTest, TicksUntilDisabled) {
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        if (++ticks == 5)
            timer->SetEnabled(false);
    };
    ASSERT_TRUE(probe::PumpUntil([&] { return ticks == 5; }));
    ASSERT_TRUE(PaceTwentyTicks(form));
    EXPECT_EQ(ticks, 5);
}

TEST_F(TimerTest, StoppedTimerDoesNotTick) {
    auto* disabled = new TTimer(form);
    disabled->SetInterval(1);
    disabled->SetEnabled(false);
    auto* zero = new TTimer(form);
    zero->SetInterval(0);
    int ticks = 0;
    disabled->OnTimer = [&](TObject*) { ++ticks; };
    zero->OnTimer = [&](TObject*) { ++ticks; };
    ASSERT_TRUE(PaceTwentyTicks(form));
    EXPECT_EQ(ticks, 0);
}

// A handler that overruns many periods is followed by single ticks on the period,
// not by the ticks it missed. The bound counts periods, so a slow machine can only
// stay further below it.
TEST_F(TimerTest, SlowHandlerIsNotFollowedByABurst) {
    constexpr auto overrun = std::chrono::milliseconds(60);
    constexpr auto window = std::chrono::milliseconds(5);
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    std::vector<Clock::time_point> starts;
    Clock::time_point slowEnd;
    bool done = false;
    timer->OnTimer = [&](TObject*) {
        starts.push_back(Clock::now());
        if (starts.size() == 1) {
            std::this_thread::sleep_for(overrun);
            slowEnd = Clock::now();
        } else if (Clock::now() - slowEnd > 4 * window) {
            timer->SetEnabled(false);
            done = true;
        }
    };
    ASSERT_TRUE(probe::PumpUntil([&] { return done; }));

    int soonAfter = 0;
    for (const Clock::time_point start : starts)
        if (start > slowEnd && start - slowEnd <= window)
            ++soonAfter;
    EXPECT_LE(soonAfter, 5 + 2) << "ticks within " << window.count() << " ms of a " << overrun.count()
                                << " ms handler";
}

} // namespace
