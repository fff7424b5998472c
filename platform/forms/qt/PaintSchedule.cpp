#include "PaintSchedule.h"

#include <QScreen>

#include <utility>

QtPaintSchedule::QtPaintSchedule(QWidget& window, std::function<void()> slotReached) : window_(window) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the slot.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(slotReached));
}

TPaintPacer::Clock::time_point QtPaintSchedule::Now() {
    return TPaintPacer::Clock::now();
}

TPaintPacer::Clock::duration QtPaintSchedule::RefreshInterval() {
    const QScreen* screen = window_.screen();
    return RefreshIntervalOf(screen ? screen->refreshRate() : 0);
}

void QtPaintSchedule::Arm(TPaintPacer::Clock::duration delay) {
    // Whole milliseconds, rounded up: the timer must not fire before the slot.
    timer_.start(std::chrono::ceil<std::chrono::milliseconds>(delay));
}
