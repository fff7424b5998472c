// A paint pacer's schedule that the test drives: its clock moves when the test
// says, its refresh interval is the test's, and its timer fires when the test
// moves the clock past the armed slot.
#pragma once

#include "src/PaintPacer.h"

#include <chrono>
#include <optional>

class ManualSchedule final : public TPaintPacer::TSchedule {
  public:
    using Clock = TPaintPacer::Clock;

    explicit ManualSchedule(Clock::duration interval) : interval_(interval) {}

    // The pacer whose SlotReached the timer calls.
    void Drive(TPaintPacer& pacer) { pacer_ = &pacer; }

    Clock::time_point Now() override { return now_; }
    Clock::duration RefreshInterval() override { return interval_; }
    void Arm(Clock::duration delay) override {
        due_ = now_ + delay;
        ++armed_;
    }

    // Moves the clock on by step, firing the timer at its slot on the way.
    void Advance(Clock::duration step) {
        const Clock::time_point to = now_ + step;
        while (due_ && *due_ <= to) {
            now_ = *due_;
            due_.reset();
            if (pacer_)
                pacer_->SlotReached();
        }
        now_ = to;
    }

    // Moves the clock to the armed slot and fires the timer; false when none was armed.
    bool FireSlot() {
        if (!due_)
            return false;
        Advance(*due_ - now_);
        return true;
    }

    void SetInterval(Clock::duration interval) { interval_ = interval; }
    Clock::time_point Start() const { return Clock::time_point{}; }
    int Armed() const { return armed_; }

  private:
    Clock::duration interval_;
    Clock::time_point now_{};
    std::optional<Clock::time_point> due_;
    TPaintPacer* pacer_ = nullptr;
    int armed_ = 0;
};
