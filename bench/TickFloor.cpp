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
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

std::atomic<bool> stopping{false};

void OnStop(int) {
    stopping = true;
}

double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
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
    struct sigaction action{};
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
    while (!stopping) {
        pollfd wait{timer, POLLIN, 0};
        if (poll(&wait, 1, -1) < 0 && errno != EINTR)
            return 1;
        std::uint64_t expiries = 0;
        if (read(timer, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries))
            continue;
        ++ticks;
        if (!query)
            continue;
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
    }
    std::printf("ticks=%llu seconds=%.3f\n", static_cast<unsigned long long>(ticks), Seconds() - start);
    if (connection)
        xcb_disconnect(connection);
    return 0;
}
