// How often a form's windows paint: at most once per refresh interval of the
// monitor the form is on, the way a browser paints at its animation frames.
//
// The program may change what a form shows far more often than the monitor can
// show it (a tick every millisecond, against a refresh every 16.7 ms at 60 Hz):
// painting more often shows nothing more and only costs. A change that comes
// after a quiet interval paints at once, so an isolated change is shown as soon
// as it would be without the pacer. A change within an interval of the last
// paint waits for the next slot (the last paint plus an interval), where one
// paint shows everything that changed meanwhile, the newest picture and texts;
// the last change is never left unpainted.
//
// Only what the program changes is paced. A window may also ask to be painted
// for reasons of its own (a field's caret blinks, a part is uncovered): such a
// paint goes ahead at once and opens no interval, so that a caret's blink does
// not make the next change of a readout wait for a slot.
//
// The pacer only decides when; what a paint is belongs to the backend, and so do
// the clock, the timer and the refresh rate (TSchedule), which tests replace.
#pragma once

#include <chrono>
#include <functional>

class TPaintPacer {
  public:
    using Clock = std::chrono::steady_clock;

    // The time, the monitor's refresh interval and one timer, for one pacer.
    class TSchedule {
      public:
        virtual ~TSchedule() = default;
        TSchedule() = default;
        TSchedule(const TSchedule&) = delete;
        TSchedule& operator=(const TSchedule&) = delete;

        virtual Clock::time_point Now() = 0;
        // Of the monitor the form is on now.
        virtual Clock::duration RefreshInterval() = 0;
        // The pacer's SlotReached after delay, once; arming again replaces what
        // was armed before.
        virtual void Arm(Clock::duration delay) = 0;
    };

    // slot paints what waited, at the slot.
    TPaintPacer(TSchedule& schedule, std::function<void()> slot);

    // Puts another schedule in place of the backend's own (nullptr: the own one
    // again). What waited paints now, and the pacer starts afresh, as if it had
    // never painted.
    void UseSchedule(TSchedule* schedule);

    // The program changed what a window of the form shows, and that window will
    // ask to be painted.
    void Changed() { changed_ = true; }

    // A window of the form asks to be painted. True: the form paints now, and
    // that paint must take in whatever waited as well. False: the paint waits for
    // the slot, which is armed.
    bool Request();

    // The armed timer fired. A request that found the interval over has already
    // painted what waited; then there is nothing to do.
    void SlotReached();

    // Whether a paint waits for the slot.
    bool Waiting() const { return waiting_; }

  private:
    TSchedule& own_;
    TSchedule* schedule_;
    std::function<void()> slot_;
    bool painted_ = false;
    bool waiting_ = false;
    bool changed_ = false;
    Clock::time_point lastPaint_{};
};

// The refresh interval of a monitor that refreshes hertz times a second. A
// display that tells no rate (Xvfb's mode says 0 Hz, Windows may say 0 or 1 for
// "the hardware's default") counts as 60 Hz.
std::chrono::steady_clock::duration RefreshIntervalOf(double hertz);
