// The real program on X servers of the test's own, while the desktop changes under
// it (monitors made, moved and removed, the screen shrunk and grown) and when its
// server goes away. A connection of the test's own paints the root, moves the
// pointer and reads the magnifier back off the screen; xdotool types into the
// program and xrandr changes the layout, as a user and a desktop would.
#include "support/PrivateXvfb.h"
#include "support/RootWindow.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TIVOREL_PROGRAM
#error "TIVOREL_PROGRAM must name the program under test"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bounds for things that take a moment on a loaded machine; none of them is a
// measure of speed.
constexpr auto StartBound = 60s;
constexpr auto UpdateBound = 20s;

template <class F> bool WaitFor(std::chrono::milliseconds bound, F done) {
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Every root pixel is distinct and tells where it is (screens here are under
// 4096 pixels a side).
std::uint32_t Pattern(int x, int y) {
    return static_cast<std::uint32_t>(x) << 12 | static_cast<std::uint32_t>(y);
}

// The window's parts, in its client area (96 dpi: one pixel each).
constexpr int ClientWidth = 314;
constexpr int ClientHeight = 220;
constexpr int ImageLeft = 113;
constexpr int ImageTop = 16;
constexpr int Edit3CentreX = 8 + 26 + 35; // GroupBox2, Edit3 within it, half its width
constexpr int Edit4CentreX = 8 + 118 + 35;
constexpr int JumpFieldsCentreY = 159 + 16 + 10;

// An Xvfb that only this test uses, so that it can be killed under the program.
class Server : public testsupport::PrivateXvfb {
  public:
    using PrivateXvfb::PrivateXvfb;

    // A shell command (xrandr, xdotool) against this server; its exit status.
    int Run(const std::string& command) const {
        return std::system(("DISPLAY=" + Display() + " " + command + " >/dev/null").c_str());
    }
};

class Client {
  public:
    explicit Client(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        depth_ = screen->root_depth;
    }
    ~Client() { xcb_disconnect(connection_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return !xcb_connection_has_error(connection_); }

    struct Size {
        int width = 0, height = 0;
    };
    Size RootSize() {
        auto* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
        Size s;
        if (g)
            s = Size{g->width, g->height};
        std::free(g);
        return s;
    }

    // The pattern as the root's background.
    void PaintRoot(int width, int height) {
        testsupport::PaintRoot(connection_, root_, depth_, width, height, Pattern);
    }

    void Warp(int x, int y) { testsupport::WarpPointer(connection_, root_, x, y); }

    std::pair<int, int> Pointer() {
        const auto p = testsupport::PointerOnRoot(connection_, root_);
        return p ? std::pair{p->x, p->y} : std::pair{-99999, -99999};
    }

    // Root pixels, 0x00RRGGBB, row by row; the area must lie on the screen.
    std::vector<std::uint32_t> Read(int x, int y, int w, int h) {
        std::vector<std::uint32_t> pixels;
        auto* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), 0xFFFFFFFFu),
            nullptr);
        if (reply && xcb_get_image_data_length(reply) >= w * h * 4) {
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            for (int i = 0; i < w * h; ++i)
                pixels.push_back(data[i] & 0xFFFFFFu);
        }
        std::free(reply);
        return pixels;
    }

    // Mapped top-level windows titled so (the main window, and its boxes).
    std::vector<xcb_window_t> MappedWindows(const std::string& title) {
        std::vector<xcb_window_t> found;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!mapped)
                continue;
            auto* name =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                       nullptr);
            if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                    static_cast<std::size_t>(xcb_get_property_value_length(name))) == title)
                found.push_back(children[i]);
            std::free(name);
        }
        std::free(tree);
        return found;
    }

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect Geometry(xcb_window_t window) {
        Rect r;
        auto* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        if (g && t)
            r = Rect{t->dst_x, t->dst_y, g->width, g->height};
        std::free(g);
        std::free(t);
        return r;
    }

    // Every event mask some client selected on the root: how the test sees that the
    // program's own desktop connection is up when it has no window.
    std::uint32_t RootEventMasks() {
        auto* a = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_),
                                                  nullptr);
        const std::uint32_t masks = a ? a->all_event_masks : 0;
        std::free(a);
        return masks;
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t depth_ = 0;
};

// The program as a child: stdout goes nowhere, stderr to a file of its own.
class Program {
  public:
    Program(const std::string& display, const char* platform = nullptr) {
        char dir[] = "/tmp/tivorel-faults.XXXXXX";
        if (!mkdtemp(dir))
            return;
        directory_ = dir;
        // Qt warns on stderr when it has no runtime directory of its own.
        const std::string runtime = directory_ + "/runtime";
        mkdir(runtime.c_str(), 0700);
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            if (platform)
                setenv("QT_QPA_PLATFORM", platform, 1);
            else
                unsetenv("QT_QPA_PLATFORM");
            const int out = open("/dev/null", O_WRONLY);
            const int err = open((directory_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
                dup2(out, STDOUT_FILENO);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
            execl(TIVOREL_PROGRAM, TIVOREL_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!directory_.empty())
            std::system(("rm -rf '" + directory_ + "'").c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running() {
        if (status_ || pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    // The wait status once it has ended by itself, within the bound.
    std::optional<int> Wait(std::chrono::milliseconds bound) {
        WaitFor(bound, [&] { return !Running(); });
        return status_;
    }
    std::optional<int> Stop() {
        if (Running())
            kill(pid_, SIGTERM);
        return Wait(UpdateBound);
    }
    std::string Stderr() const {
        std::ifstream file(directory_ + "/stderr");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string directory_;
};

// The program running on a painted screen, its window mapped and showing the
// pointer's neighbourhood.
class DesktopChanges : public testing::Test {
  protected:
    static constexpr int ParkX = 700;
    static constexpr int ParkY = 500;

    void SetUp() override {
        ASSERT_FALSE(server.Display().empty()) << "could not start Xvfb";
        client = std::make_unique<Client>(server.Display());
        ASSERT_TRUE(client->Ok());
        const Client::Size size = client->RootSize();
        client->PaintRoot(size.width, size.height);
        client->Warp(ParkX, ParkY);
        program.emplace(server.Display());
        ASSERT_TRUE(WaitFor(StartBound, [&] { return !client->MappedWindows("Tivorel").empty(); }))
            << "no window within " << StartBound.count() << " s; stderr: " << program->Stderr();
        window = client->Geometry(client->MappedWindows("Tivorel").front());
        ASSERT_EQ(window.width, ClientWidth) << "this test expects the window at 96 dpi";
        ASSERT_EQ(window.height, ClientHeight);
        ExpectMagnifierAt(ParkX, ParkY, "the start");
    }

    void TearDown() override {
        if (!program)
            return;
        EXPECT_TRUE(program->Running()) << "the program ended; stderr: " << program->Stderr();
        const std::optional<int> status = program->Stop();
        EXPECT_TRUE(status) << "the program did not end on SIGTERM";
        // The toolkit prints X errors on its connection to stderr; nothing else
        // is printed while the program runs.
        EXPECT_EQ(program->Stderr(), "");
    }

    // The picture's cell (column, row) as on screen: its centre pixel.
    std::uint32_t Cell(const std::vector<std::uint32_t>& picture, int column, int row) const {
        return picture[static_cast<std::size_t>((row * 10 + 5) * 190 + column * 10 + 5)];
    }

    // The centre cell and those two away on each side show the screen at those
    // places, black where that is off the screen.
    void ExpectMagnifierAt(int x, int y, const std::string& what) {
        client->Warp(x, y);
        const Client::Size size = client->RootSize();
        struct Probe {
            int dx, dy;
        };
        const Probe probes[] = {{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};
        std::string last;
        const bool shown = WaitFor(UpdateBound, [&] {
            const auto picture = client->Read(window.x + ImageLeft, window.y + ImageTop, 190, 130);
            if (picture.size() != 190u * 130u)
                return false;
            std::ostringstream differences;
            for (const Probe& p : probes) {
                const int sx = x + p.dx, sy = y + p.dy;
                const bool on = sx >= 0 && sy >= 0 && sx < size.width && sy < size.height;
                const std::uint32_t want = on ? client->Read(sx, sy, 1, 1).at(0) : 0u;
                const std::uint32_t got = Cell(picture, 9 + p.dx, 6 + p.dy);
                if (got != want)
                    differences << " (" << sx << "," << sy << "): got " << std::hex << got << " want " << want
                                << std::dec;
            }
            last = differences.str();
            return last.empty();
        });
        EXPECT_TRUE(shown) << "the magnifier at " << what << " (" << x << "," << y << "):" << last;
        ASSERT_TRUE(program->Running()) << "the program ended with the pointer at " << what;
    }

    // Every corner of the screen and the middle of every edge.
    void ParkOnEveryEdgeAndCorner(const std::string& layout) {
        const Client::Size s = client->RootSize();
        const int right = s.width - 1, bottom = s.height - 1;
        const std::pair<int, int> points[] = {
            {0, 0},          {s.width / 2, 0},      {right, 0},  {right, s.height / 2},
            {right, bottom}, {s.width / 2, bottom}, {0, bottom}, {0, s.height / 2}};
        for (const auto& [x, y] : points)
            ExpectMagnifierAt(x, y, layout);
    }

    // Enter in a jump field: the pointer goes to origin + offsets, in the screen
    // coordinates of the moment.
    void ExpectJumpTo(int rootX, int rootY, const std::string& layout) {
        window = client->Geometry(client->MappedWindows("Tivorel").front());
        ASSERT_EQ(server.Run("xdotool mousemove " + std::to_string(window.x + Edit4CentreX) + " " +
                             std::to_string(window.y + JumpFieldsCentreY) + " click 1 key Return"),
                  0);
        EXPECT_TRUE(WaitFor(UpdateBound,
                            [&] {
                                return client->Pointer() == std::pair{rootX, rootY};
                            }))
            << "after a jump with " << layout << " the pointer is at " << client->Pointer().first << ","
            << client->Pointer().second << ", not " << rootX << "," << rootY;
    }

    void TypeOffsets(const std::string& x, const std::string& y) {
        window = client->Geometry(client->MappedWindows("Tivorel").front());
        for (const auto& [centre, text] : {std::pair{Edit3CentreX, x}, std::pair{Edit4CentreX, y}})
            ASSERT_EQ(server.Run("xdotool mousemove " + std::to_string(window.x + centre) + " " +
                                 std::to_string(window.y + JumpFieldsCentreY) +
                                 " click 1 key End shift+Home BackSpace type -- '" + text + "'"),
                      0);
    }

    Server server{"3200x1080x24"};
    std::unique_ptr<Client> client;
    std::optional<Program> program;
    Client::Rect window;
};

// Coordinates are relative to the primary monitor from the tick after it moves.
TEST_F(DesktopChanges, PrimaryMonitorMadeMovedAndRemoved) {
    TypeOffsets("100", "7");
    ExpectJumpTo(100, 7, "one monitor");

    ASSERT_EQ(server.Run("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none"), 0);
    ASSERT_EQ(server.Run("xrandr --setmonitor '*RIGHT' 1280/338x1024/270+1920+0 none"), 0);
    ExpectJumpTo(2020, 7, "the primary on the right");
    ParkOnEveryEdgeAndCorner("the primary on the right");

    ASSERT_EQ(server.Run("xrandr --delmonitor RIGHT"), 0);
    ASSERT_EQ(server.Run("xrandr --setmonitor '*RIGHT' 1280/338x1024/270+1000+56 none"), 0);
    ExpectJumpTo(1100, 63, "the primary moved");

    ASSERT_EQ(server.Run("xrandr --delmonitor RIGHT"), 0);
    ASSERT_EQ(server.Run("xrandr --delmonitor LEFT"), 0);
    ExpectJumpTo(100, 7, "the monitors removed");
}

// Xvfb resizes its screen within the size it started with. Reads clip to the new
// size: past it the magnifier is black.
TEST_F(DesktopChanges, ScreenShrunkAndGrownAgain) {
    // Shrinking below Xvfb's one output turns the output off and costs xrandr an
    // error of its own; the screen shrinks all the same.
    server.Run("xrandr --fb 1600x900 2>/dev/null");
    ASSERT_EQ(client->RootSize().width, 1600);
    ASSERT_EQ(client->RootSize().height, 900);
    ParkOnEveryEdgeAndCorner("the shrunk screen");
    // Far past the edges the pointer stops on them.
    TypeOffsets("100000", "100000");
    ExpectJumpTo(1599, 899, "the shrunk screen");
    TypeOffsets("-100000", "-100000");
    ExpectJumpTo(0, 0, "the shrunk screen");

    ASSERT_EQ(server.Run("xrandr --fb 3200x1080"), 0);
    ParkOnEveryEdgeAndCorner("the screen grown again");
    TypeOffsets("100000", "100000");
    ExpectJumpTo(3199, 1079, "the screen grown again");
}

struct Loss {
    const char* name;
    int signal;
    const char* platform; // the toolkit's; the desktop is always on the X server
    bool boxOpen;
};

void PrintTo(const Loss& row, std::ostream* os) {
    *os << row.name;
}

class ServerLoss : public testing::TestWithParam<Loss> {};

// However the server goes, the program ends at once with one line and status 1:
// no core, no hang, no toolkit messages.
TEST_P(ServerLoss, EndsAtOnceWithOneLineAndStatusOne) {
    const Loss& row = GetParam();
    Server server("640x480x24");
    ASSERT_FALSE(server.Display().empty()) << "could not start Xvfb";
    std::optional<Program> program;
    {
        Client client(server.Display());
        ASSERT_TRUE(client.Ok());
        client.Warp(500, 400);
        program.emplace(server.Display(), row.platform);
        if (row.platform) {
            // No window: the desktop's connection selects these on the root.
            constexpr std::uint32_t DesktopMasks =
                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            ASSERT_TRUE(
                WaitFor(StartBound, [&] { return (client.RootEventMasks() & DesktopMasks) == DesktopMasks; }))
                << "the program did not connect; stderr: " << program->Stderr();
        } else {
            ASSERT_TRUE(WaitFor(StartBound, [&] { return !client.MappedWindows("Tivorel").empty(); }))
                << "no window; stderr: " << program->Stderr();
        }
        if (row.boxOpen) {
            const Client::Rect w = client.Geometry(client.MappedWindows("Tivorel").front());
            ASSERT_EQ(server.Run("xdotool mousemove " + std::to_string(w.x + Edit3CentreX) + " " +
                                 std::to_string(w.y + JumpFieldsCentreY) + " click 1 type 1-"),
                      0);
            ASSERT_EQ(server.Run("xdotool key Return"), 0);
            ASSERT_TRUE(WaitFor(UpdateBound, [&] { return client.MappedWindows("Tivorel").size() == 2; }))
                << "no error box";
        }
    }
    // Ticks are running by now; this is the program in use.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program->Running()) << program->Stderr();

    // The offscreen platform has a word to say at start; under X nothing is said.
    const std::string before = program->Stderr();
    if (!row.platform) {
        EXPECT_EQ(before, "");
    }

    server.Kill(row.signal);
    const auto lost = Clock::now();
    const std::optional<int> status = program->Wait(5s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost).count();
    std::printf("the program ended %lld ms after the server\n", static_cast<long long>(ms));
    ASSERT_TRUE(status) << "still running 5 s after its server went";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0)
                                    << (WIFSIGNALED(*status) && WCOREDUMP(*status) ? " with a core" : "");
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 1);
    EXPECT_EQ(program->Stderr().substr(before.size()),
              "tivorel: lost the connection to the X server '" + server.Display() + "'\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ServerLoss,
    testing::Values(Loss{"Killed", SIGKILL, nullptr, false}, Loss{"Terminated", SIGTERM, nullptr, false},
                    Loss{"KilledWithTheErrorBoxOpen", SIGKILL, nullptr, true},
                    // Only the desktop's own connection notices: the toolkit is elsewhere.
                    Loss{"KilledUnderAnOffscreenToolkit", SIGKILL, "offscreen", false}),
    [](const testing::TestParamInfo<Loss>& row) { return std::string(row.param.name); });

} // namespace
