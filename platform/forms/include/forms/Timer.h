// A periodic tick on the UI thread. Ticks never pile up: however long a handler
// runs, the next tick is a single one.
#pragma once

#include "forms/Classes.h"

#include <memory>

// The timer the backend runs for a TTimer.
class TTimerPeer;

class TTimer : public TComponent {
  public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    // Milliseconds; 0 stops the timer.
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TNotifyEvent OnTimer;

  private:
    void Update();

    unsigned interval_ = 1000;
    bool enabled_ = true;
    std::unique_ptr<TTimerPeer> peer_;
};
