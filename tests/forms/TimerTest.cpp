#include "FormsTestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TimerTest = FormsTest;

TEST_F(TimerTest, TicksUntilDisabled) {
    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    int ticks = 0;
    QEventLoop loop;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        if (++ticks == 5) {
            timer->SetEnabled(false);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        }
    };
    loop.exec();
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
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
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
    QEventLoop loop;
    timer->OnTimer = [&](TObject*) {
        starts.push_back(Clock::now());
        if (starts.size() == 1) {
            std::this_thread::sleep_for(overrun);
            slowEnd = Clock::now();
        } else if (Clock::now() - slowEnd > 4 * window) {
            timer->SetEnabled(false);
            loop.quit();
        }
    };
    loop.exec();

    int soonAfter = 0;
    for (const Clock::time_point start : starts)
        if (start > slowEnd && start - slowEnd <= window)
            ++soonAfter;
    EXPECT_LE(soonAfter, 5 + 2) << "ticks within " << window.count() << " ms of a " << overrun.count()
                                << " ms handler";
}

} // namespace
