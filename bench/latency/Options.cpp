/*
 * Turns the command line into an Options value or ends the process with status 2. Parse takes the
 * arguments in pairs of option and value, converts values with Number or Numbers, and checks
 * ranges and combinations only once all are read, so the order of options does not matter. Bad
 * reports one specific mistake, while Usage prints the whole help.
 */
#include "latency/Options.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace latency {

namespace {

// Never returns, so callers may carry on as if the value they checked were good.
[[noreturn]] void Bad(const std::string& message) {
    std::fprintf(stderr, "latency_probe: %s\n", message.c_str());
    std::exit(2);
}

// Serves for --help, an unknown option and an option without its value alike, all with status 2.
// The defaults named in the text are typed out, not read from Options, so a changed default has to
// be changed here too.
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
    // Base 0 takes the base from the prefix, so a window ID may be given in hex: "0x1F" is 31. A
    // leading zero means octal: "010" is 8.
    const long value = std::strtol(text, &end, 0);
    // Refuses an empty text and anything left after the number, such as "10ms".
    if (!*text || *end)
        Bad("bad number for " + std::string(option) + ": '" + text + "'");
    return value;
}

// Reads exactly count numbers separated by commas; options with one fractional value use it with a
// count of 1.
std::vector<double> Numbers(std::string_view option, const char* text, size_t count) {
    std::vector<double> values;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        // strtod leaves end at p when it finds no number, as in ",5"; otherwise only a comma or
        // the end of the text may follow.
        if (end == p || (*end && *end != ','))
            Bad("bad list for " + std::string(option) + ": '" + text + "'");
        // Steps over the comma. "20,50" stores 20, goes on at "50", stores 50 and stops at the
        // end.
        p = *end ? end + 1 : end;
    }
    // Catches too few and too many alike, so callers can index the result without checking its
    // size.
    if (values.size() != count)
        Bad(std::string(option) + " takes " + std::to_string(count) + " numbers separated by commas");
    return values;
}

} // namespace

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help")
            Usage();
        // Every option other than help takes a value, the 0|1 switches included, so a last
        // argument on its own is an error.
        if (i + 1 >= argc)
            Usage();
        // The next argument is consumed whatever it looks like, even if it starts with dashes. An
        // option given twice keeps its last value.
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
            // Read as fractions and cut towards zero: 10.9 becomes 10.
            const auto n = Numbers(a, v, 4);
            o.area = {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                      static_cast<int>(n[3])};
        } else if (a == "--size")
            o.size = static_cast<int>(Number(a, v));
        else if (a == "--timeout-ms")
            o.timeoutMs = Numbers(a, v, 1)[0];
        else if (a == "--gap-ms") {
            // Minimum first; a reversed pair is refused by the range check below.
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
    // 0 counts as not given, for either one. Giving both passes this check.
    if (!o.pid && !o.window)
        Bad("give --pid or --window");
    // Later code relies on these limits: a positive rate, since the step is 1000 / rateHz, and
    // ordered gaps, since they bound a random distribution. Equal gaps, as in "30,30", are allowed
    // and give a fixed pause before the phase is added. At least one event is needed, so the
    // motion kind has a last move to wait for.
    if (o.events < 1 || o.warmup < 0 || o.size < 4 || o.timeoutMs <= 0 || o.gapMinMs < 0 ||
        o.gapMaxMs < o.gapMinMs || o.rateHz <= 0 || o.rateHz > 1000 || o.spots < 3)
        Bad("an option is out of range");
    // Refused rather than ignored, so a run cannot seem to use the helper when its kind does not.
    if (!o.mover.empty() && o.kind != Kind::Move)
        Bad("--mover goes with --kind move");
    return o;
}

} // namespace latency
