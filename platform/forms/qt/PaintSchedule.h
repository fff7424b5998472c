// A form's paint pacer on Qt: the steady clock, a precise single-shot QTimer
// for the slot, and the refresh rate of the screen the window is on (on X11,
// Qt reads it from the RandR mode of that monitor).
#pragma once

#include "src/PaintPacer.h"

#include <QTimer>
#include <QWidget>

class QtPaintSchedule final : public TPaintPacer::TSchedule {
  public:
    // window: the form's; slotReached: what runs when the armed timer fires.
    QtPaintSchedule(QWidget& window, std::function<void()> slotReached);

    TPaintPacer::Clock::time_point Now() override;
    TPaintPacer::Clock::duration RefreshInterval() override;
    void Arm(TPaintPacer::Clock::duration delay) override;

  private:
    QWidget& window_;
    QTimer timer_;
};
