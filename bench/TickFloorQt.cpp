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

#include "TickFloorParts.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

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

    const int timer = tick_floor::MillisecondTimer();
    const double start = tick_floor::Seconds();
    std::uint64_t ticks = 0;
    tick_floor::PointerQueries queries(connection, root);
    QSocketNotifier tick(timer, QSocketNotifier::Read);
    QObject::connect(&tick, &QSocketNotifier::activated, [&] {
        if (!tick_floor::TakeExpiries(timer))
            return;
        ++ticks;
        queries.Tick();
    });
    application.exec();
    std::printf("ticks=%llu seconds=%.3f\n", static_cast<unsigned long long>(ticks),
                tick_floor::Seconds() - start);
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
}
