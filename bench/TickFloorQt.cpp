// The floor of bench/TickFloor.cpp's "query" inside a Qt event loop, for
// bench/peers.sh's "floor-qt" row: a shown, empty Qt window, and the same 1 ms
// timerfd, here woken through a QSocketNotifier as the program's timer is
// (platform/forms/qt/Timer.cpp), with the same QueryPointer sent every other
// tick and its answer read on the tick after. Its gap to floor-query is what
// Qt's event loop costs per wake; the program's gap to it is the tick's own work.
//
//   tivorel_tick_floor_qt
//
// Runs until SIGTERM or SIGINT, then prints "ticks=N seconds=S".
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The signal's write end: a handler may only write, the loop reads and quits.
int stopPipe[2] = {-1, -1};

void OnStop(int) {
    const char byte = 1;
    (void)!write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // A connection of its own, as the program reads the screen over one.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("tivorel_tick_floor_qt: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QWidget window;
    window.resize(314, 220);
    window.show();

    if (pipe(stopPipe) != 0)
        return 1;
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QApplication::quit);
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_nsec = 1'000'000;
    period.it_value = period.it_interval;
    timerfd_settime(timer, 0, &period, nullptr);

    const double start = Seconds();
    std::uint64_t ticks = 0;
    bool asked = false;
    unsigned int sequence = 0;
    QSocketNotifier tick(timer, QSocketNotifier::Read);
    QObject::connect(&tick, &QSocketNotifier::activated, [&] {
        std::uint64_t expiries = 0;
        if (read(timer, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries))
            return;
        ++ticks;
        if (asked) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(connection, sequence, &reply, &error))
                reply = xcb_query_pointer_reply(connection, xcb_query_pointer_cookie_t{sequence}, &error);
            std::free(reply);
            std::free(error);
            asked = false;
        } else {
            sequence = xcb_query_pointer(connection, root).sequence;
            xcb_flush(connection);
            asked = true;
        }
    });
    application.exec();
    std::printf("ticks=%llu seconds=%.3f\n", static_cast<unsigned long long>(ticks), Seconds() - start);
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
}
