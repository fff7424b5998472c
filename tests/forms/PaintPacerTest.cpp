// When a paint pacer lets a form paint, on a clock and a timer the test drives.
#include "FormsTestSupport.h"
#include "ManualSchedule.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Plays changes (each asks for a paint) at the times given, in ms from the start,
// and at the times of others, paints that windows ask for on their own (a caret's
// blink); then lets the clock run on. The times of the paints, in ms from the
// start.
std::vector<long> PaintTimes(milliseconds interval, const std::vector<long>& changes,
                             const std::vector<long>& others) {
    ManualSchedule schedule(interval);
    std::vector<long> paints;
    const auto now = [&] {
        return static_cast<long>(
            std::chrono::duration_cast<milliseconds>(schedule.Now() - schedule.Start()).count());
    };
    TPaintPacer pacer(schedule, [&] { paints.push_back(now()); });
    schedule.Drive(pacer);
    std::vector<std::pair<long, bool>> requests; // time, whether the program's
    for (long at : changes)
        requests.emplace_back(at, true);
    for (long at : others)
        requests.emplace_back(at, false);
    std::stable_sort(requests.begin(), requests.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, program] : requests) {
        schedule.Advance(milliseconds(at - now()));
        if (program)
            pacer.Changed();
        if (pacer.Request())
            paints.push_back(now());
    }
    schedule.Advance(std::chrono::seconds(1));
    return paints;
}

std::vector<long> EveryMillisecond(long from, long to) {
    std::vector<long> times;
    for (long t = from; t <= to; ++t)
        times.push_back(t);
    return times;
}

struct Row {
    std::string name;
    std::vector<long> changes;
    std::vector<long> paints;
    std::vector<long> others = {};
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class PaintPacerTimes : public testing::TestWithParam<Row> {};

// At 16 ms a refresh.
TEST_P(PaintPacerTimes, PaintsAtOnceAfterAQuietIntervalAndAtTheSlotsOtherwise) {
    EXPECT_EQ(PaintTimes(milliseconds(16), GetParam().changes, GetParam().others), GetParam().paints);
}

std::vector<Row> Rows() {
    std::vector<long> burstThenQuiet = EveryMillisecond(0, 5);
    burstThenQuiet.push_back(100);
    return {
        {"IsolatedChange", {5}, {5}},
        {"ChangesAnIntervalApart", {0, 16, 40}, {0, 16, 40}},
        {"SecondChangeJustInsideTheInterval", {0, 15}, {0, 16}},
        // The last change (at 40) is painted at the slot after it.
        {"TickEveryMillisecond", EveryMillisecond(0, 40), {0, 16, 32, 48}},
        {"BurstThenAnIsolatedChange", burstThenQuiet, {0, 16, 100}},
        // The slot is the last paint plus an interval, not the change plus one.
        {"ChangesLateInTheInterval", {0, 14, 20, 31}, {0, 16, 32}},
        // A paint of the windows' own is not paced and starts no interval.
        {"OwnPaintJustBeforeAChange", {10}, {5, 10}, {5}},
        {"OwnPaintBetweenPacedChanges", {0, 10, 40}, {0, 16, 18, 40}, {18}},
        // Asked for while a change waits, it goes with that change at the slot.
        {"OwnPaintWhileAChangeWaits", {0, 5}, {0, 16}, {8}},
    };
}

INSTANTIATE_TEST_SUITE_P(Pacing, PaintPacerTimes, testing::ValuesIn(Rows()), RowName());

// The program changes what the form shows and asks for its paint.
bool Change(TPaintPacer& pacer) {
    pacer.Changed();
    return pacer.Request();
}

// A timer may fire late, after a request found the interval over and painted
// what waited: the slot then paints nothing more.
TEST(PaintPacer, LateSlotAfterARequestPaintedAddsNoPaint) {
    ManualSchedule schedule(milliseconds(16));
    int slotPaints = 0;
    TPaintPacer pacer(schedule, [&] { ++slotPaints; });
    ASSERT_TRUE(Change(pacer));
    schedule.Advance(milliseconds(5));
    ASSERT_FALSE(Change(pacer));
    ASSERT_TRUE(pacer.Waiting());
    schedule.Advance(milliseconds(15)); // not driven: the timer has not fired
    EXPECT_TRUE(Change(pacer));
    EXPECT_FALSE(pacer.Waiting());
    pacer.SlotReached();
    EXPECT_EQ(slotPaints, 0);
}

// One timer per wait, however many requests come meanwhile.
TEST(PaintPacer, ArmsOnceWhileAPaintWaits) {
    ManualSchedule schedule(milliseconds(16));
    TPaintPacer pacer(schedule, [] {});
    schedule.Drive(pacer);
    ASSERT_TRUE(Change(pacer));
    for (int i = 0; i < 10; ++i) {
        schedule.Advance(milliseconds(1));
        EXPECT_FALSE(Change(pacer));
    }
    EXPECT_EQ(schedule.Armed(), 1);
}

TEST(PaintPacer, RefreshIntervalOfTheDisplayOr60Hz) {
    using std::chrono::microseconds;
    const auto in = [](double hertz) {
        return std::chrono::duration_cast<microseconds>(RefreshIntervalOf(hertz)).count();
    };
    EXPECT_EQ(in(60), 16666);
    EXPECT_EQ(in(144), 6944);
    EXPECT_EQ(in(59.94), 16683);
    EXPECT_EQ(in(0), 16666); // Xvfb's mode
    EXPECT_EQ(in(1), 16666); // Windows' "hardware default"
    EXPECT_EQ(in(-1), 16666);
    EXPECT_EQ(in(std::numeric_limits<double>::quiet_NaN()), 16666);
}

} // namespace
