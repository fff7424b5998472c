// Measures, from outside, how long a program's window takes to show a change,
// for bench/latency.sh. Three kinds of change:
//   move    the pointer jumps (XTest, absolute) to a spot of a textured screen
//           whose neighbourhood differs from the last one;
//   screen  the pointer stays still over a small window of ours, which we fill
//           with the other of two colours;
//   motion  the pointer keeps moving, --rate-hz times a second, round a cycle of
//           --spots spots whose neighbourhoods share no pixel (see Motion below).
// The program's window is watched through DAMAGE (raw rectangles): every drawing
// into it is reported, so we never poll its pixels. Each reported rectangle is read
// back (GetImage) and compared with our copy of the window; only a real change
// counts, since programs repaint with unchanged content too. The latency of an
// event runs from a time stamp taken just before the request that makes the change
// is sent to the arrival of the first damage report whose rectangle, read back,
// differs. A GetInputFocus round trip right after the request confirms that the
// server has it; its median time is reported (sent_to_confirmed_p50), not
// subtracted.
// With --mover COMMAND the move kind goes through a helper instead of XTest, for a
// pointer that only the compositor can move (Xwayland's XTest reaches no further
// than Xwayland): COMMAND runs under /bin/sh with pipes on its stdin and stdout,
// prints one line starting "ready" once it can move the pointer, then takes lines
// "warp X Y" and answers each with one line, "ok" or "error MESSAGE"
// (tests/e2e-wayland/mutter_pointer does). The change is then timed from just
// before its line is written, and confirmed when the helper answers it.
//
//   tivorel_latency_probe (--pid PID | --window ID) --kind move|screen [options]
//
// Output: one line of key=value pairs on stdout: the window, events, shown,
// timeouts, p50 p90 p99 max in ms (a timeout ranks above every shown event, so a
// percentile that lands on one reads ">T"), the refresh period seen while idle,
// damage reports while idle and while measuring and how many of them changed
// nothing, areas that changed by themselves while idle (passed over later),
// events whose change another report over the same pixels may have made instead
// (ambiguous, with the widest gap between the two), and p50 p99 max of the
// latency by the server's own clock (whole ms; see MakeClock). With --log FILE,
// one line per measured event: its number, the latency in ms or "timeout", the
// time from the stamp to the server's confirming it had the request in ms, and
// the latency by the server's clock in whole ms, or "-".
// The motion kind adds: spots, known_spots (those with a picture of their own),
// unsteady_spots (whose picture differed between two visits), moves_per_s as
// sent, paints (changes outside the restless areas), unmatched (paints whose
// picture was no known spot's: half drawn, or a spot left out) and stale (paints
// of a spot older than one already shown); it has no server clock ("-").
// Exits 1 when no event was shown, or on any failure; 2 on a bad command line.
#include "core/MagnifierGeometry.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

Clock::duration FromMs(double ms) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "latency_probe: %s\n", message.c_str());
    std::exit(1);
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    Rect Intersect(const Rect& o) const {
        const int left = std::max(x, o.x), top = std::max(y, o.y);
        const int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
    bool Overlaps(const Rect& o) const { return !Intersect(o).Empty(); }
};

enum class Kind { Move, Screen, Motion };

struct Options {
    long pid = 0;
    xcb_window_t window = 0;
    Kind kind = Kind::Move;
    int events = 500;
    int warmup = 10;
    int x = -1, y = -1; // where the pointer rests (screen), or the centre of the move area
    Rect area{};        // where the pointer may jump to (move); root coordinates
    int size = 60;      // side of our own window (screen)
    double timeoutMs = 500;
    double gapMinMs = 20, gapMaxMs = 50;
    double periodMs = -1; // the program's own refresh period; < 0: as seen while idle
    double idleMs = 2000; // watch the window this long with nothing happening, first
    double rateHz = 100;  // moves a second (motion)
    int spots = 60;       // the cycle of spots the pointer moves round (motion)
    double waitS = 30;    // for the window to appear
    unsigned seed = 1;
    std::string log;
    std::string mover;    // a helper that moves the pointer (move); empty: XTest
    bool trace = false;   // every damage report of measured events on stderr
    bool unfocus = false; // take the keyboard focus from the program first
};

[[noreturn]] void Bad(const std::string& message) {
    std::fprintf(stderr, "latency_probe: %s\n", message.c_str());
    std::exit(2);
}

[[noreturn]] void Usage() {
    std::fputs("usage: tivorel_latency_probe (--pid PID | --window ID) --kind move|screen|motion\n"
               "         [--events N] [--warmup N] [--x X --y Y] [--area X,Y,W,H] [--size PX]\n"
               "         [--timeout-ms MS] [--gap-ms MIN,MAX] [--period-ms MS] [--idle-ms MS] [--wait S]\n"
               "         [--seed N] [--log FILE] [--trace 0|1] [--unfocus 0|1] [--mover COMMAND]\n"
               "         [--rate-hz N] [--spots N]\n"
               "  --pid       the program whose viewable top-level window (_NET_WM_PID) is watched\n"
               "  --window    watch this window instead\n"
               "  --kind      move: the pointer jumps within --area (default: 400x200 around X,Y)\n"
               "              screen: the pointer rests at X,Y over a window of ours, SIZE px wide,\n"
               "              filled with the other of two colours at each event\n"
               "              motion: the pointer moves RATE times a second (default 100) round a\n"
               "              cycle of SPOTS spots within --area (default 60); each move is an event\n"
               "  --timeout-ms  an event not shown within this is a timeout (default 500)\n"
               "  --gap-ms    random pause after each event, so that events fall at any phase of\n"
               "              the program's own refresh (default 20,50), plus up to one period\n"
               "              of that refresh (--period-ms; default: as seen while idle, else 0)\n"
               "  --idle-ms   watch the window this long first, with nothing happening (default 2000)\n"
               "  --log       one line per measured event\n"
               "  --trace 1   every damage report of the measured events on stderr\n"
               "  --unfocus 1 give the keyboard focus to a window of ours first (gpick, for one,\n"
               "              stops following the pointer without it)\n"
               "  --mover     move: the pointer moves through COMMAND (run by /bin/sh), which\n"
               "              prints a line \"ready...\" first, then answers each line \"warp X Y\"\n"
               "              on its stdin with one line, \"ok\" or \"error MESSAGE\"\n",
               stderr);
    std::exit(2);
}

long Number(std::string_view option, const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (!*text || *end)
        Bad("bad number for " + std::string(option) + ": '" + text + "'");
    return value;
}

std::vector<double> Numbers(std::string_view option, const char* text, size_t count) {
    std::vector<double> values;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        if (end == p || (*end && *end != ','))
            Bad("bad list for " + std::string(option) + ": '" + text + "'");
        p = *end ? end + 1 : end;
    }
    if (values.size() != count)
        Bad(std::string(option) + " takes " + std::to_string(count) + " numbers separated by commas");
    return values;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help")
            Usage();
        if (i + 1 >= argc)
            Usage();
        const char* v = argv[++i];
        if (a == "--pid")
            o.pid = Number(a, v);
        else if (a == "--window")
            o.window = static_cast<xcb_window_t>(Number(a, v));
        else if (a == "--kind") {
            const std::string_view k = v;
            if (k == "move")
                o.kind = Kind::Move;
            else if (k == "screen")
                o.kind = Kind::Screen;
            else if (k == "motion")
                o.kind = Kind::Motion;
            else
                Bad("--kind is move, screen or motion");
        } else if (a == "--events")
            o.events = static_cast<int>(Number(a, v));
        else if (a == "--warmup")
            o.warmup = static_cast<int>(Number(a, v));
        else if (a == "--x")
            o.x = static_cast<int>(Number(a, v));
        else if (a == "--y")
            o.y = static_cast<int>(Number(a, v));
        else if (a == "--area") {
            const auto n = Numbers(a, v, 4);
            o.area = {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                      static_cast<int>(n[3])};
        } else if (a == "--size")
            o.size = static_cast<int>(Number(a, v));
        else if (a == "--timeout-ms")
            o.timeoutMs = Numbers(a, v, 1)[0];
        else if (a == "--gap-ms") {
            const auto n = Numbers(a, v, 2);
            o.gapMinMs = n[0];
            o.gapMaxMs = n[1];
        } else if (a == "--period-ms")
            o.periodMs = Numbers(a, v, 1)[0];
        else if (a == "--idle-ms")
            o.idleMs = Numbers(a, v, 1)[0];
        else if (a == "--rate-hz")
            o.rateHz = Numbers(a, v, 1)[0];
        else if (a == "--spots")
            o.spots = static_cast<int>(Number(a, v));
        else if (a == "--wait")
            o.waitS = Numbers(a, v, 1)[0];
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(Number(a, v));
        else if (a == "--log")
            o.log = v;
        else if (a == "--unfocus")
            o.unfocus = Number(a, v) != 0;
        else if (a == "--trace")
            o.trace = Number(a, v) != 0;
        else if (a == "--mover")
            o.mover = v;
        else
            Usage();
    }
    if (!o.pid && !o.window)
        Bad("give --pid or --window");
    if (o.events < 1 || o.warmup < 0 || o.size < 4 || o.timeoutMs <= 0 || o.gapMinMs < 0 ||
        o.gapMaxMs < o.gapMinMs || o.rateHz <= 0 || o.rateHz > 1000 || o.spots < 3)
        Bad("an option is out of range");
    if (!o.mover.empty() && o.kind != Kind::Move)
        Bad("--mover goes with --kind move");
    return o;
}

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

struct Stamped {
    Reply<xcb_generic_event_t> event;
    Clock::time_point at; // no earlier than its arrival; see Events
};

// The connection, and the events it has brought, each stamped with the time it was
// taken from the socket. Waiting is poll() on the socket, so an event that comes
// while we wait is stamped when it arrives. One that comes while we wait for a
// reply (GetImage, a round trip) is stamped as soon as that reply is in: late by at
// most that wait, which is short, as we read small rectangles.
class Events {
  public:
    explicit Events(xcb_connection_t* c) : c_(c) {}

    // Stamps whatever xcb has already read, without touching the socket.
    void TakeQueued() {
        const Clock::time_point now = Clock::now();
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_))
            queue_.push_back({Reply<xcb_generic_event_t>(e), now});
    }

    // Waits for at least one event until the deadline; false when none came.
    bool Wait(Clock::time_point deadline) {
        TakeQueued();
        while (queue_.empty()) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            const int ms = static_cast<int>(std::ceil(Ms(left)));
            const int ready = poll(&p, 1, ms);
            const Clock::time_point now = Clock::now();
            if (ready > 0) {
                // One read from the socket; the rest of what it brought is queued.
                if (xcb_generic_event_t* e = xcb_poll_for_event(c_))
                    queue_.push_back({Reply<xcb_generic_event_t>(e), now});
                while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_))
                    queue_.push_back({Reply<xcb_generic_event_t>(e), now});
            }
            if (xcb_connection_has_error(c_))
                Fail("the X connection broke");
        }
        return true;
    }

    bool Empty() const { return queue_.empty(); }
    Stamped Pop() {
        Stamped s = std::move(queue_.front());
        queue_.pop_front();
        return s;
    }
    const std::deque<Stamped>& Pending() const { return queue_; }

  private:
    xcb_connection_t* c_;
    std::deque<Stamped> queue_;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    if (!r)
        Fail(std::string("no atom ") + name);
    return r->atom;
}

// The largest viewable window carrying the pid, anywhere in the tree: a window
// manager reparents the client window into a frame, and toolkits give the pid
// also to unmapped helper windows (Qt's client leader, say).
xcb_window_t FindByPid(xcb_connection_t* c, xcb_window_t root, long pid) {
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    std::vector<xcb_window_t> all, level{root};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : level)
            cookies.push_back(xcb_query_tree(c, w));
        std::vector<xcb_window_t> next;
        for (auto cookie : cookies) {
            Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookie, nullptr));
            if (!r)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(r.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(r.get()));
        }
        all.insert(all.end(), next.begin(), next.end());
        level = std::move(next);
    }
    xcb_window_t best = 0;
    long bestArea = 0;
    for (xcb_window_t w : all) {
        Reply<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!p || xcb_get_property_value_length(p.get()) != 4)
            continue;
        const uint32_t value = *static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
        if (static_cast<long>(value) != pid)
            continue;
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const long area = static_cast<long>(g->width) * g->height;
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

// The window's rectangle on the root, and the root-relative rectangle of its
// outermost ancestor below the root (the frame, under a window manager).
struct Placement {
    Rect onRoot;
    Rect frame;
};

Placement Place(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!g || !t)
        Fail("the window is gone");
    Placement p;
    p.onRoot = {t->dst_x, t->dst_y, g->width, g->height};
    xcb_window_t top = w;
    for (;;) {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!r || r->parent == root || r->parent == 0)
            break;
        top = r->parent;
    }
    Reply<xcb_get_geometry_reply_t> fg(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    p.frame = fg ? Rect{fg->x, fg->y, fg->width + 2 * fg->border_width, fg->height + 2 * fg->border_width}
                 : p.onRoot;
    return p;
}

// Our copy of the window's pixels, in the window's coordinates, over the part of
// it that lies on the screen (GetImage refuses the rest). Depth-24 pixels in 32
// bits have a byte the server may fill with anything; it is masked off.
class Picture {
  public:
    Picture(xcb_connection_t* c, Events& events, xcb_window_t w, Rect visible)
        : c_(c), events_(events), window_(w), visible_(visible) {}

    // Reads the whole visible part; false when the server refused.
    bool Load() {
        auto data = Read(visible_);
        if (!data)
            return false;
        pixels_ = std::move(*data);
        return true;
    }

    // Reads the rectangle back; true when it differs from our copy, which is
    // brought up to date either way.
    bool Update(Rect r) {
        r = r.Intersect(visible_);
        if (r.Empty())
            return false;
        auto data = Read(r);
        if (!data)
            Fail("GetImage of a damaged rectangle failed (the window was unmapped or moved?)");
        bool changed = false;
        const size_t row = static_cast<size_t>(r.width);
        for (int y = 0; y < r.height; ++y) {
            uint32_t* mine =
                &pixels_[static_cast<size_t>(y + r.y - visible_.y) * static_cast<size_t>(visible_.width) +
                         static_cast<size_t>(r.x - visible_.x)];
            const uint32_t* theirs = &(*data)[static_cast<size_t>(y) * row];
            if (!changed && std::memcmp(mine, theirs, row * sizeof(uint32_t)) != 0)
                changed = true;
            std::memcpy(mine, theirs, row * sizeof(uint32_t));
        }
        return changed;
    }

    const Rect& Visible() const { return visible_; }

    // A hash of our copy, the pixels inside skip (window coordinates) left out.
    uint64_t Fingerprint(const std::vector<Rect>& skip) const {
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < visible_.height; ++y) {
            const uint32_t* row = &pixels_[static_cast<size_t>(y) * static_cast<size_t>(visible_.width)];
            for (int x = 0; x < visible_.width; ++x) {
                const Rect pixel{x + visible_.x, y + visible_.y, 1, 1};
                if (std::any_of(skip.begin(), skip.end(), [&](const Rect& r) { return r.Overlaps(pixel); }))
                    continue;
                h = (h ^ row[x]) * 1099511628211ull;
            }
        }
        return h;
    }

  private:
    // Pixels of r, one uint32_t each, rows without padding.
    std::optional<std::vector<uint32_t>> Read(Rect r) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, static_cast<int16_t>(r.x),
                          static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                          static_cast<uint16_t>(r.height), ~0u),
            &error));
        events_.TakeQueued();
        if (!img) {
            std::free(error);
            return std::nullopt;
        }
        int bpp = 0, pad = 32;
        const xcb_setup_t* setup = xcb_get_setup(c_);
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == img->depth) {
                bpp = it.data->bits_per_pixel;
                pad = it.data->scanline_pad;
            }
        if (bpp != 8 && bpp != 16 && bpp != 32)
            Fail("unsupported pixel size " + std::to_string(bpp));
        const size_t stride =
            (static_cast<size_t>(r.width) * static_cast<size_t>(bpp) + static_cast<size_t>(pad) - 1) /
            static_cast<size_t>(pad) * static_cast<size_t>(pad) / 8;
        const uint8_t* bytes = xcb_get_image_data(img.get());
        if (static_cast<size_t>(xcb_get_image_data_length(img.get())) <
            stride * static_cast<size_t>(r.height))
            Fail("short GetImage reply");
        const bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        const uint32_t mask = img->depth >= 32 ? 0xffffffffu : (1u << img->depth) - 1;
        std::vector<uint32_t> out(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
        const size_t step = static_cast<size_t>(bpp / 8);
        for (int y = 0; y < r.height; ++y) {
            const uint8_t* p = bytes + static_cast<size_t>(y) * stride;
            for (int x = 0; x < r.width; ++x, p += step) {
                uint32_t v = 0;
                for (size_t b = 0; b < step; ++b)
                    v |= static_cast<uint32_t>(p[lsb ? b : step - 1 - b]) << (8 * b);
                out[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
                    v & mask;
            }
        }
        return out;
    }

    xcb_connection_t* c_;
    Events& events_;
    xcb_window_t window_;
    Rect visible_;
    std::vector<uint32_t> pixels_;
};

void RoundTrip(xcb_connection_t* c, Events& events) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    events.TakeQueued();
}

// The helper behind --mover. Its answers are read on a thread of their own and
// stamped as they come, so that waiting for one never holds up the stamping of
// the damage reports, which the main thread does.
class Mover {
  public:
    struct Line {
        std::string text;
        Clock::time_point at;
    };

    Mover(const std::string& command, double waitS) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            Fail("cannot make the mover's pipes");
        // A helper that has died must come back as a failed write, not kill us.
        signal(SIGPIPE, SIG_IGN);
        pid_ = fork();
        if (pid_ < 0)
            Fail("cannot start the mover");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        reader_ = std::thread([this] { Read(); });
        const auto ready = Next(Clock::now() + FromMs(waitS * 1000));
        if (!ready)
            Fail("the mover ended, or said nothing within " + std::to_string(static_cast<int>(waitS)) +
                 " s, before it was ready");
        if (ready->text.rfind("ready", 0) != 0)
            Fail("the mover said '" + ready->text + "' instead of ready");
    }

    ~Mover() {
        close(to_); // the helper ends at the end of its input
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status, 0);
        }
        reader_.join();
        close(from_);
    }

    void Warp(int x, int y) {
        const std::string line = "warp " + std::to_string(x) + " " + std::to_string(y) + "\n";
        if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            Fail("cannot write to the mover (has it ended?)");
    }

    // The helper's next line, or nothing by the deadline.
    std::optional<Line> Next(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_until(lock, deadline, [this] { return !lines_.empty() || ended_; }) || lines_.empty())
            return std::nullopt;
        Line line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }

    // Its answer to a warp: when it came; fails on an error or on silence.
    Clock::time_point Answer(double waitS) {
        const auto line = Next(Clock::now() + FromMs(waitS * 1000));
        if (!line)
            Fail("the mover did not answer a warp");
        if (line->text != "ok")
            Fail("the mover answered a warp with '" + line->text + "'");
        return line->at;
    }

  private:
    void Read() {
        std::string partial;
        char buffer[512];
        for (;;) {
            const ssize_t n = read(from_, buffer, sizeof buffer);
            const Clock::time_point now = Clock::now();
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    partial += buffer[i];
                    continue;
                }
                lines_.push_back({std::move(partial), now});
                partial.clear();
            }
            cv_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        cv_.notify_all();
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Line> lines_;
    bool ended_ = false;
};

// Nearest-rank percentile; a timed-out event ranks above every shown one.
std::string Percentile(const std::vector<double>& shown, size_t total, double p, double timeoutMs) {
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(total)));
    const size_t index = rank == 0 ? 0 : rank - 1;
    char text[32];
    if (index >= shown.size())
        std::snprintf(text, sizeof text, ">%.0f", timeoutMs);
    else
        std::snprintf(text, sizeof text, "%.2f", shown[index]);
    return text;
}

// One line of the per-event log: the event's number, its latency in ms or
// "timeout", then the send-to-confirmed time and the X server's latency, "-"
// where the case has none.
void LogEvent(std::ofstream& log, int event, const std::optional<double>& latency,
              const std::optional<double>& roundTrip, const std::optional<double>& serverLatency) {
    if (!log.is_open())
        return;
    const auto put = [&](const std::optional<double>& value, const char* none) {
        if (value)
            log << *value;
        else
            log << none;
    };
    log << event << ' ';
    put(latency, "timeout");
    log << ' ';
    put(roundTrip, "-");
    log << ' ';
    put(serverLatency, "-");
    log << '\n';
}

struct Counts {
    long damage = 0;  // damage reports on the window
    long changed = 0; // of which brought a change
};

class Probe {
  public:
    Probe(xcb_connection_t* c, const Options& o) : c_(c), o_(o), events_(c), random_(o.seed) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root_ = screen_->root;
    }

    int Run() {
        CheckExtensions();
        FindWindow();
        const Placement place = Place(c_, root_, window_);
        const Rect screenRect{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
        const Rect onScreen = place.onRoot.Intersect(screenRect);
        if (onScreen.Empty())
            Fail("the window is off the screen");
        const Rect visible{onScreen.x - place.onRoot.x, onScreen.y - place.onRoot.y, onScreen.width,
                           onScreen.height};

        // The pointer must stay off the window and its frame: over itself a
        // program may show something else (Tivorel its "No signal" noise).
        if (o_.x < 0 || o_.y < 0)
            Fail("give --x and --y");
        if (o_.kind != Kind::Screen) {
            if (o_.area.Empty())
                area_ = {o_.x - 200, o_.y - 100, 400, 200};
            else
                area_ = o_.area;
            area_ = area_.Intersect(screenRect);
            if (area_.width < 60 || area_.height < 40)
                Fail("the move area is too small");
            if (area_.Overlaps(place.frame))
                Fail("the move area overlaps the program's window");
        } else {
            own_ = {o_.x - o_.size / 2, o_.y - o_.size / 2, o_.size, o_.size};
            if (own_.Overlaps(place.frame))
                Fail("our window would overlap the program's window");
            if (!own_.Overlaps(screenRect) || own_.Intersect(screenRect).width != o_.size ||
                own_.Intersect(screenRect).height != o_.size)
                Fail("our window would not lie wholly on the screen");
            MakeOwnWindow();
        }

        if (!o_.mover.empty())
            mover_.emplace(o_.mover, o_.waitS);
        if (o_.unfocus)
            TakeFocus();
        damage_ = xcb_generate_id(c_);
        xcb_damage_create(c_, damage_, window_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        MakeClock();
        MovePointer(o_.x, o_.y);
        if (mover_)
            mover_->Answer(o_.waitS);
        last_ = {o_.x, o_.y};
        xcb_flush(c_);
        RoundTrip(c_, events_);

        picture_.emplace(c_, events_, window_, visible);
        if (!picture_->Load())
            Fail("cannot read the window's pixels");

        // Let the program settle on the resting pointer, then watch it idle.
        Drain(Clock::now() + FromMs(500), nullptr);
        // What changes by itself here (a blinking caret, a clock) is no answer to
        // an event: a change wholly inside such an area is passed over later.
        Counts idle;
        tracingIdle_ = o_.trace;
        learning_ = true;
        sent_ = Clock::now();
        Drain(sent_ + FromMs(o_.idleMs), &idle);
        learning_ = false;
        tracingIdle_ = false;
        period_ = o_.periodMs >= 0 ? o_.periodMs : IdlePeriod();
        if (o_.kind == Kind::Motion)
            return Motion(idle);
        long restlessChanges = 0;

        std::vector<double> latencies, roundTrips, serverLatencies;
        long ambiguous = 0;
        double worstSpread = 0;
        long later = 0; // changes that came after the first one, before the next event
        Counts during;
        std::ofstream log;
        if (!o_.log.empty())
            log.open(o_.log);

        for (int i = 0; i < o_.warmup + o_.events; ++i) {
            const bool counted = i >= o_.warmup;
            // Our copy must be current as of the event, or an older repaint would
            // pass for the program's answer.
            RoundTrip(c_, events_);
            Drain(Clock::now(), counted ? &during : nullptr, counted ? &later : nullptr);

            const Clock::time_point sent = Clock::now();
            traced_ = o_.trace && counted ? i - o_.warmup : -1;
            sent_ = sent;
            StampServer();
            Act();
            xcb_flush(c_);
            RoundTrip(c_, events_);
            Clock::time_point confirmed = Clock::now();

            std::optional<double> latency;
            std::optional<uint32_t> serverSent;
            std::optional<double> serverLatency;
            const Clock::time_point deadline = sent + FromMs(o_.timeoutMs);
            while (!latency && events_.Wait(deadline)) {
                Stamped s = events_.Pop();
                if (const auto t = ServerStamp(s.event.get()))
                    serverSent = t;
                const auto* d = AsDamage(s.event.get());
                if (!d)
                    continue;
                if (counted)
                    ++during.damage;
                const Rect area{d->area.x, d->area.y, d->area.width, d->area.height};
                const bool changed = picture_->Update(area);
                Trace(s, *d, changed);
                if (!changed)
                    continue;
                if (counted)
                    ++during.changed;
                if (Restless(area)) {
                    restlessChanges += counted;
                    continue;
                }
                latency = Ms(s.at - sent);
                if (counted && serverSent) {
                    serverLatency = static_cast<double>(d->timestamp - *serverSent);
                    serverLatencies.push_back(*serverLatency);
                }
                // A later report over the same pixels that came before our read
                // may have made the change instead: the true time then lies
                // between the two stamps.
                Clock::time_point latest = s.at;
                for (const Stamped& p : events_.Pending())
                    if (const auto* q = AsDamage(p.event.get());
                        q && Rect{q->area.x, q->area.y, q->area.width, q->area.height}.Overlaps(area))
                        latest = std::max(latest, p.at);
                if (counted && latest > s.at) {
                    ++ambiguous;
                    worstSpread = std::max(worstSpread, Ms(latest - s.at));
                }
            }
            // The helper has the warp done when it says so; the X round trip
            // above only confirms our own stamp's request.
            if (mover_)
                confirmed = mover_->Answer(o_.waitS);
            if (!counted) {
                Gap(nullptr, nullptr);
                continue;
            }
            roundTrips.push_back(Ms(confirmed - sent));
            if (latency)
                latencies.push_back(*latency);
            LogEvent(log, i - o_.warmup, latency, roundTrips.back(), serverLatency);
            Gap(&during, &later);
        }

        xcb_damage_destroy(c_, damage_);
        if (own_window_)
            xcb_destroy_window(c_, own_window_);
        if (focus_window_)
            xcb_destroy_window(c_, focus_window_);
        xcb_flush(c_);

        std::sort(latencies.begin(), latencies.end());
        std::sort(roundTrips.begin(), roundTrips.end());
        std::sort(serverLatencies.begin(), serverLatencies.end());
        const size_t total = static_cast<size_t>(o_.events);
        const auto timeouts = total - latencies.size();
        char window[16];
        std::snprintf(window, sizeof window, "0x%x", window_);
        std::printf("window=%s kind=%s events=%zu shown=%zu timeouts=%zu p50=%s p90=%s p99=%s max=%s"
                    " sent_to_confirmed_p50=%.3f period_ms=%.1f idle_s=%.1f idle_damage=%ld idle_changes=%ld "
                    "restless_areas=%zu"
                    " restless_changes=%ld damage=%ld unchanged=%ld later_changes=%ld ambiguous=%ld"
                    " ambiguous_max_ms=%.2f server_p50=%s server_p99=%s server_max=%s\n",
                    window, o_.kind == Kind::Move ? "move" : "screen", total, latencies.size(), timeouts,
                    Percentile(latencies, total, 50, o_.timeoutMs).c_str(),
                    Percentile(latencies, total, 90, o_.timeoutMs).c_str(),
                    Percentile(latencies, total, 99, o_.timeoutMs).c_str(),
                    Percentile(latencies, total, 100, o_.timeoutMs).c_str(),
                    roundTrips.empty() ? 0.0 : roundTrips[roundTrips.size() / 2], period_, o_.idleMs / 1000,
                    idle.damage, idle.changed, restless_.size(), restlessChanges, during.damage,
                    during.damage - during.changed, later, ambiguous, worstSpread,
                    ServerPercentile(serverLatencies, 50).c_str(),
                    ServerPercentile(serverLatencies, 99).c_str(),
                    ServerPercentile(serverLatencies, 100).c_str());
        return latencies.empty() ? 1 : 0;
    }

  private:
    // The motion kind. Moves come faster than a program may paint, so a paint
    // cannot be matched to a move by its order: it is matched by its picture.
    // First the pointer visits each spot of the cycle and rests there until the
    // window has stopped changing, twice round; the window's settled picture (the
    // areas that change by themselves left out) is that spot's fingerprint, kept
    // when both rounds agree and no other spot has it. Then the pointer moves
    // round the cycle at the rate. A changed paint whose picture is spot s's
    // shows the latest move to s sent so far. The latency of a move runs from
    // just before it was sent to the first paint showing that move or a later
    // one: a program that skips to a newer position has, as far as anyone
    // watching can tell, caught up with the older ones too. A move not so shown
    // within the timeout is a timeout. Spots recur every SPOTS moves, so a
    // picture older than SPOTS / RATE seconds would pass for the newer visit;
    // the run refuses a timeout that long.
    int Motion(const Counts& idle) {
        const double stepMs = 1000.0 / o_.rateHz;
        if (o_.timeoutMs >= stepMs * o_.spots)
            Fail("the timeout must be shorter than one round of the spots (--spots / --rate-hz)");
        const std::vector<Point> cycle = Spots();
        const double quietMs = std::max(100.0, 2 * period_ + 20);
        std::vector<std::optional<uint64_t>> prints(cycle.size());
        long unsteady = 0;
        for (int round = 0; round < 2; ++round)
            for (size_t k = 0; k < cycle.size(); ++k) {
                MovePointer(cycle[k].x, cycle[k].y);
                xcb_flush(c_);
                const bool settled = Settle(quietMs);
                const uint64_t print = picture_->Fingerprint(restless_);
                if (round == 0 && settled)
                    prints[k] = print;
                else if (round == 1 && prints[k] && (!settled || *prints[k] != print)) {
                    prints[k].reset();
                    ++unsteady;
                }
            }
        // Fingerprint -> spot; a print two spots share names neither.
        std::vector<std::pair<uint64_t, int>> table;
        for (size_t k = 0; k < cycle.size(); ++k)
            if (prints[k])
                table.push_back({*prints[k], static_cast<int>(k)});
        std::sort(table.begin(), table.end());
        std::vector<std::pair<uint64_t, int>> unique;
        for (size_t i = 0; i < table.size(); ++i) {
            const bool shared = (i > 0 && table[i - 1].first == table[i].first) ||
                                (i + 1 < table.size() && table[i + 1].first == table[i].first);
            if (!shared)
                unique.push_back(table[i]);
        }
        if (unique.size() < cycle.size() / 2)
            Fail("only " + std::to_string(unique.size()) + " of " + std::to_string(cycle.size()) +
                 " spots gave a picture of their own (" + std::to_string(unsteady) +
                 " not the same twice): the program's picture does not follow the pointer alone");
        const auto spotOf = [&](uint64_t print) -> int {
            const auto it = std::lower_bound(unique.begin(), unique.end(), std::make_pair(print, -1));
            return it != unique.end() && it->first == print ? it->second : -1;
        };

        const int total = o_.warmup + o_.events;
        std::vector<Clock::time_point> sent(static_cast<size_t>(total));
        std::vector<std::optional<double>> latency(static_cast<size_t>(total));
        std::vector<int> lastTo(cycle.size(), -1); // the latest move sent to each spot
        int next = 0, shownUpTo = -1;              // every move up to shownUpTo is shown
        long paints = 0, unmatched = 0, stale = 0, restlessChanges = 0;
        Counts during;
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
        const auto due = [&](int move) { return start + FromMs(stepMs * move); };
        for (;;) {
            if (next < total && Clock::now() >= due(next)) {
                const size_t spot = static_cast<size_t>(next) % cycle.size();
                sent[static_cast<size_t>(next)] = Clock::now();
                MovePointer(cycle[spot].x, cycle[spot].y);
                xcb_flush(c_);
                lastTo[spot] = next++;
                continue;
            }
            if (next == total &&
                (shownUpTo == total - 1 || Clock::now() >= sent.back() + FromMs(o_.timeoutMs)))
                break;
            const Clock::time_point until = next < total ? due(next) : sent.back() + FromMs(o_.timeoutMs);
            if (!events_.Wait(until))
                continue;
            while (!events_.Empty()) {
                Stamped s = events_.Pop();
                const auto* d = AsDamage(s.event.get());
                if (!d)
                    continue;
                ++during.damage;
                const Rect area{d->area.x, d->area.y, d->area.width, d->area.height};
                if (!picture_->Update(area))
                    continue;
                ++during.changed;
                if (Restless(area)) {
                    ++restlessChanges;
                    continue;
                }
                ++paints;
                const int spot = spotOf(picture_->Fingerprint(restless_));
                if (spot < 0) {
                    ++unmatched; // a picture half drawn, or of a spot left out
                    continue;
                }
                const int move = lastTo[static_cast<size_t>(spot)];
                if (move <= shownUpTo) {
                    stale += move >= 0;
                    continue;
                }
                for (int m = shownUpTo + 1; m <= move; ++m) {
                    const double ms = Ms(s.at - sent[static_cast<size_t>(m)]);
                    if (ms <= o_.timeoutMs)
                        latency[static_cast<size_t>(m)] = ms;
                }
                shownUpTo = move;
            }
        }

        std::vector<double> latencies;
        std::ofstream log;
        if (!o_.log.empty())
            log.open(o_.log);
        for (int m = o_.warmup; m < total; ++m) {
            const auto& l = latency[static_cast<size_t>(m)];
            if (l)
                latencies.push_back(*l);
            LogEvent(log, m - o_.warmup, l, std::nullopt, std::nullopt);
        }
        std::sort(latencies.begin(), latencies.end());
        const double rate = total > 1 ? (total - 1) / (Ms(sent.back() - sent.front()) / 1000) : 0;
        const size_t events = static_cast<size_t>(o_.events);
        char window[16];
        std::snprintf(window, sizeof window, "0x%x", window_);
        std::printf(
            "window=%s kind=motion events=%zu shown=%zu timeouts=%zu p50=%s p90=%s p99=%s max=%s"
            " period_ms=%.1f idle_s=%.1f idle_damage=%ld idle_changes=%ld restless_areas=%zu"
            " restless_changes=%ld damage=%ld unchanged=%ld later_changes=0 ambiguous=0 ambiguous_max_ms=0"
            " server_p50=- server_p99=- server_max=- spots=%zu known_spots=%zu unsteady_spots=%ld"
            " moves_per_s=%.1f paints=%ld unmatched=%ld stale=%ld\n",
            window, events, latencies.size(), events - latencies.size(),
            Percentile(latencies, events, 50, o_.timeoutMs).c_str(),
            Percentile(latencies, events, 90, o_.timeoutMs).c_str(),
            Percentile(latencies, events, 99, o_.timeoutMs).c_str(),
            Percentile(latencies, events, 100, o_.timeoutMs).c_str(), period_, o_.idleMs / 1000, idle.damage,
            idle.changed, restless_.size(), restlessChanges, during.damage, during.damage - during.changed,
            cycle.size(), unique.size(), unsteady, rate, paints, unmatched, stale);
        return latencies.empty() ? 1 : 0;
    }

    struct Point {
        int x, y;
    };

    // The cycle: spots within the area whose magnifier source areas share no
    // pixel, so that each spot's picture is its own.
    std::vector<Point> Spots() {
        std::uniform_int_distribution<int> xs(area_.x, area_.x + area_.width - 1);
        std::uniform_int_distribution<int> ys(area_.y, area_.y + area_.height - 1);
        std::vector<Point> spots;
        for (int tries = 0; spots.size() < static_cast<size_t>(o_.spots); ++tries) {
            if (tries > 100000)
                Fail("the move area holds too few spots apart; give a larger --area or fewer --spots");
            const Point p{xs(random_), ys(random_)};
            if (std::none_of(spots.begin(), spots.end(), [&](const Point& q) {
                    return std::abs(p.x - q.x) < SourceWidth && std::abs(p.y - q.y) < SourceHeight;
                }))
                spots.push_back(p);
        }
        return spots;
    }

    // Rests until the window, the areas that change by themselves aside, has
    // not changed for quietMs. False when it did not change within the timeout,
    // or kept changing for ten of them.
    bool Settle(double quietMs) {
        const Clock::time_point start = Clock::now();
        Clock::time_point quietUntil = start + FromMs(o_.timeoutMs);
        bool changed = false;
        while (events_.Wait(quietUntil)) {
            while (!events_.Empty()) {
                Stamped s = events_.Pop();
                const auto* d = AsDamage(s.event.get());
                if (!d)
                    continue;
                const Rect area{d->area.x, d->area.y, d->area.width, d->area.height};
                if (picture_->Update(area) && !Restless(area)) {
                    changed = true;
                    quietUntil = Clock::now() + FromMs(quietMs);
                }
            }
            if (Clock::now() - start > FromMs(10 * o_.timeoutMs))
                return false;
        }
        return changed;
    }

    // The server's own clock, in whole ms, at our request and at the program's
    // answer: a check on our stamps that no scheduling of ours can delay. An empty
    // append to a property of an unmapped window of ours, sent just before the
    // change, comes back as a PropertyNotify carrying the server's time then; a
    // damage report carries the time it was made.
    void MakeClock() {
        clock_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, 0, clock_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clockAtom_ = Atom(c_, "_TIVOREL_LATENCY_CLOCK");
    }

    void StampServer() {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, clockAtom_, XCB_ATOM_STRING, 8, 0, nullptr);
    }

    std::optional<uint32_t> ServerStamp(const xcb_generic_event_t* e) const {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return std::nullopt;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window != clock_ || p->atom != clockAtom_)
            return std::nullopt;
        return p->time;
    }

    static std::string ServerPercentile(const std::vector<double>& sorted, double p) {
        if (sorted.empty())
            return "-";
        const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
        return std::to_string(static_cast<long>(sorted[rank == 0 ? 0 : rank - 1]));
    }

    void CheckExtensions() {
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        if (!damage || !damage->present)
            Fail("the server has no DAMAGE extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        // The server keeps no damage for a client that has not said its version.
        std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(c_, &xcb_test_id);
        if (o_.mover.empty() && (!test || !test->present))
            Fail("the server has no XTEST extension");
    }

    void FindWindow() {
        if (o_.window) {
            window_ = o_.window;
            return;
        }
        const Clock::time_point until = Clock::now() + FromMs(o_.waitS * 1000);
        while (!(window_ = FindByPid(c_, root_, o_.pid))) {
            if (Clock::now() > until)
                Fail("no viewable window with _NET_WM_PID " + std::to_string(o_.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void MakeOwnWindow() {
        colours_[0] = Colour(0xffff, 0x2000, 0x2000);
        colours_[1] = Colour(0x2000, 0x8000, 0xffff);
        own_window_ = xcb_generate_id(c_);
        const uint32_t values[] = {colours_[0], 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, own_window_, root_, static_cast<int16_t>(own_.x),
                          static_cast<int16_t>(own_.y), static_cast<uint16_t>(own_.width),
                          static_cast<uint16_t>(own_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, own_window_, 0, nullptr);
        xcb_map_window(c_, own_window_);
        Fill(0);
    }

    // A caret blinks in a focused field. Focus given to nothing or to the root
    // goes straight back to the program (the window manager falls back to its
    // last window), so it goes to a window of ours, which no window manager
    // handles: the one we paint, or a pixel-sized one without a background, in a
    // corner.
    void TakeFocus() {
        xcb_window_t focus = own_window_;
        if (!focus) {
            focus = xcb_generate_id(c_);
            const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, focus, root_, 0,
                              static_cast<int16_t>(screen_->height_in_pixels - 1), 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                              XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c_, focus);
            focus_window_ = focus;
        }
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, focus, XCB_CURRENT_TIME);
    }

    uint32_t Colour(uint16_t r, uint16_t g, uint16_t b) {
        Reply<xcb_alloc_color_reply_t> reply(
            xcb_alloc_color_reply(c_, xcb_alloc_color(c_, screen_->default_colormap, r, g, b), nullptr));
        if (!reply)
            Fail("cannot allocate a colour");
        return reply->pixel;
    }

    void Fill(int which) {
        shown_ = which;
        const uint32_t value = colours_[which];
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &value);
        const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(own_.width),
                                  static_cast<uint16_t>(own_.height)};
        xcb_poly_fill_rectangle(c_, own_window_, gc_, 1, &all);
    }

    void MovePointer(int x, int y) {
        if (mover_) {
            // Our server stamp, queued just before, goes out ahead of the warp.
            xcb_flush(c_);
            mover_->Warp(x, y);
            return;
        }
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0 /* absolute */, XCB_CURRENT_TIME, root_,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }

    // The next change: the pointer to a spot whose magnifier source area shares no
    // pixel with the last one's, or our window to the other colour.
    void Act() {
        if (o_.kind == Kind::Screen) {
            Fill(1 - shown_);
            return;
        }
        std::uniform_int_distribution<int> xs(area_.x, area_.x + area_.width - 1);
        std::uniform_int_distribution<int> ys(area_.y, area_.y + area_.height - 1);
        int x = 0, y = 0;
        do {
            x = xs(random_);
            y = ys(random_);
        } while (std::abs(x - last_.x) < SourceWidth && std::abs(y - last_.y) < SourceHeight);
        last_ = {x, y};
        MovePointer(x, y);
    }

    const xcb_damage_notify_event_t* AsDamage(const xcb_generic_event_t* e) const {
        if (e->response_type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
            Fail("X error " + std::to_string(error->error_code) + " for request " +
                 std::to_string(error->major_code) + "." + std::to_string(error->minor_code));
        }
        if ((e->response_type & 0x7f) != damageEvent_)
            return nullptr;
        const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
        return d->damage == damage_ ? d : nullptr;
    }

    // Keeps our copy current until the deadline, counting reports and changes.
    void Drain(Clock::time_point deadline, Counts* counts, long* changes = nullptr) {
        do {
            while (!events_.Empty()) {
                Stamped s = events_.Pop();
                const auto* d = AsDamage(s.event.get());
                if (!d)
                    continue;
                const Rect area{d->area.x, d->area.y, d->area.width, d->area.height};
                const bool changed = picture_->Update(area);
                Trace(s, *d, changed);
                if (learning_) {
                    if (changed && !Restless(area))
                        restless_.push_back(area);
                    else if (!changed)
                        idleStamps_.push_back(s.at);
                }
                if (counts) {
                    ++counts->damage;
                    counts->changed += changed;
                }
                if (changes)
                    *changes += changed;
            }
        } while (events_.Wait(deadline));
    }

    bool Restless(const Rect& r) const {
        return std::any_of(restless_.begin(), restless_.end(), [&](const Rect& a) {
            return r.Intersect(a).width == r.width && r.Intersect(a).height == r.height;
        });
    }

    void Trace(const Stamped& s, const xcb_damage_notify_event_t& d, bool changed) const {
        if (traced_ < 0 && !tracingIdle_)
            return;
        std::fprintf(stderr, "%s %d +%.3f ms damage %dx%d+%d+%d %s\n", tracingIdle_ ? "idle" : "event",
                     traced_, Ms(s.at - sent_), d.area.width, d.area.height, d.area.x, d.area.y,
                     changed ? "changed" : "same");
    }

    // The pause after an event starts when the program showed it, that is at a
    // fixed phase of its refresh, if it has one; a pause uniform over one whole
    // period puts the next event at a uniform phase, whatever the rest of the
    // pause is, as a user's change would fall.
    void Gap(Counts* counts, long* changes) {
        std::uniform_real_distribution<double> gap(o_.gapMinMs, o_.gapMaxMs);
        std::uniform_real_distribution<double> phase(0, period_);
        const double ms = gap(random_) + (period_ > 0 ? phase(random_) : 0);
        Drain(Clock::now() + FromMs(ms), counts, changes);
    }

    // A program that repaints on a timer, changed or not, shows its period in the
    // unchanged repaints while nothing happens (a caret's blinks are no refresh):
    // the median step between them, reports closer than 2 ms being one repaint.
    double IdlePeriod() const {
        std::vector<double> steps;
        for (size_t i = 1; i < idleStamps_.size(); ++i) {
            const double step = Ms(idleStamps_[i] - idleStamps_[i - 1]);
            if (step >= 2)
                steps.push_back(step);
        }
        if (steps.size() < 3)
            return 0;
        std::sort(steps.begin(), steps.end());
        return steps[steps.size() / 2];
    }

    xcb_connection_t* c_;
    const Options& o_;
    Events events_;
    std::mt19937 random_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    uint8_t damageEvent_ = 0;
    xcb_damage_damage_t damage_ = 0;
    std::optional<Picture> picture_;
    std::optional<Mover> mover_;
    Rect area_{};
    Rect own_{};
    xcb_window_t own_window_ = 0;
    xcb_window_t focus_window_ = 0;
    xcb_window_t clock_ = 0;
    xcb_atom_t clockAtom_ = 0;
    xcb_gcontext_t gc_ = 0;
    uint32_t colours_[2] = {0, 0};
    int shown_ = 0;
    int traced_ = -1; // the measured event being traced, or -1
    bool tracingIdle_ = false;
    bool learning_ = false;
    std::vector<Rect> restless_; // window areas that changed while nothing happened
    std::vector<Clock::time_point> idleStamps_;
    double period_ = 0;
    Clock::time_point sent_{};
    struct {
        int x, y;
    } last_{0, 0};
};

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        Fail("cannot open the display");
    const int status = Probe(c, options).Run();
    xcb_disconnect(c);
    return status;
}
