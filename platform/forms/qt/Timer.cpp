#include "QtBackend.h"

#include <QTimer>

#include <memory>

#ifdef __linux__
#include <QSocketNotifier>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

// On Linux a timerfd drives the timer: it keeps a fixed grid of periods, where a
// QTimer, rearmed after each tick, drifts to well below 1000 ticks a second at
// 1 ms. The notifier wakes the event loop; one read takes every expiry since the
// last tick, so a slow handler is followed by one tick, not by a burst of them.
// Where there is no timerfd, a precise QTimer does the same job more coarsely.
namespace {

class TimerPeer final : public TTimerPeer {
  public:
    explicit TimerPeer(TTimer& owner) : timer(owner) {
#ifdef __linux__
        fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0) {
            notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            notifier->setEnabled(false);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                if (Drain())
                    Tick();
            });
            return;
        }
#endif
        fallback = std::make_unique<QTimer>();
        fallback->setTimerType(Qt::PreciseTimer);
        QObject::connect(fallback.get(), &QTimer::timeout, fallback.get(), [this] { Tick(); });
    }

    ~TimerPeer() override {
#ifdef __linux__
        notifier.reset();
        if (fd >= 0)
            close(fd);
#endif
    }

    void Start(unsigned milliseconds) override {
        Configure(milliseconds);
    }
    void Stop() override {
        Configure(0);
    }

  private:
    void Configure(unsigned milliseconds) {
        if (fallback) {
            if (milliseconds > 0)
                fallback->start(static_cast<int>(milliseconds));
            else
                fallback->stop();
            return;
        }
#ifdef __linux__
        itimerspec period{};
        period.it_interval.tv_sec = static_cast<time_t>(milliseconds / 1000);
        period.it_interval.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
        period.it_value = period.it_interval; // all zero disarms
        timerfd_settime(fd, 0, &period, nullptr);
        // Expiries of the old period are not ticks of the new one.
        Drain();
        notifier->setEnabled(milliseconds > 0);
#endif
    }

    void Tick() {
        TTimerAccess::Tick(timer);
    }

    TTimer& timer;
    std::unique_ptr<QTimer> fallback;
#ifdef __linux__
    bool Drain() {
        std::uint64_t expirations = 0;
        return read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
    }

    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
#endif
};

} // namespace

std::unique_ptr<TTimerPeer> forms_backend::NewTimerPeer(TTimer& timer) {
    return std::make_unique<TimerPeer>(timer);
}
