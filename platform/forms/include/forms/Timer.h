// A periodic tick on the UI thread. Ticks never pile up: however long a handler
// runs, the next tick is a single one.
#pragma once

#include "forms/Classes.h"

#include <memory>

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

    struct Impl;

  private:
    void Update();

    unsigned interval_ = 1000;
    bool enabled_ = true;
    std::unique_ptr<Impl> impl_;
};
