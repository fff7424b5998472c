// The least that a tick every millisecond can cost on this machine, for
// bench/peers.sh to print beside the program and its peers: a process that
// wakes on a 1 ms timerfd and does nothing else ("timer"), or that also reads
// the pointer the way the program does with a resting pointer ("query"): a
// QueryPointer sent every other tick and its answer read, without waiting, on
// the tick after. Neither has a window, a toolkit or anything to draw.
//
//   tivorel_tick_floor timer|query
//
// Runs until SIGTERM or SIGINT, then prints "ticks=N seconds=S".
#include "TickFloorParts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>

namespace {

std::atomic<bool> stopping{false};

void OnStop(int) {
    stopping = true;
}

} // namespace

int main(int argc, char** argv) {
    const bool query = argc == 2 && std::strcmp(argv[1], "query") == 0;
    if (argc != 2 || (!query && std::strcmp(argv[1], "timer") != 0)) {
        std::fputs("usage: tivorel_tick_floor timer|query\n", stderr);
        return 2;
    }
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    if (query) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            std::fputs("tivorel_tick_floor: cannot open the display\n", stderr);
            return 1;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int timer = tick_floor::MillisecondTimer();
    const double start = tick_floor::Seconds();
    std::uint64_t ticks = 0;
    std::optional<tick_floor::PointerQueries> queries;
    if (query)
        queries.emplace(connection, root);
    while (!stopping) {
        pollfd wait{timer, POLLIN, 0};
        if (poll(&wait, 1, -1) < 0 && errno != EINTR)
            return 1;
        if (!tick_floor::TakeExpiries(timer))
            continue;
        ++ticks;
        if (queries)
            queries->Tick();
    }
    std::printf("ticks=%llu seconds=%.3f\n", static_cast<unsigned long long>(ticks),
                tick_floor::Seconds() - start);
    if (connection)
        xcb_disconnect(connection);
    return 0;
}
