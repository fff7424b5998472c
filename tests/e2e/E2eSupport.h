// What the end-to-end tests need to drive the real program on a real X server:
// a connection of the test's own that plays the user (paints the desktop, moves
// the pointer, looks at the screen and at window properties), the program as a
// child process, and the pictures the magnifier should show.
#pragma once

#include "core/MagnifierGeometry.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using Rgb = std::uint32_t; // 0x00RRGGBB

// Every root pixel is distinct and tells where it is: x in the high 12 bits, y in
// the low 12 (screens here are under 4096 pixels a side).
inline Rgb Pattern(int x, int y) {
    return static_cast<Rgb>(x) << 12 | static_cast<Rgb>(y);
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Image&) const = default;
};
// For gtest's messages: the size and a checksum rather than raw bytes.
void PrintTo(const Image& image, std::ostream* out);

// Where the window's parts lie in its client area, in 96-dpi pixels.
inline constexpr int ClientWidth = 314;
inline constexpr int ClientHeight = 220;
inline constexpr int ImageLeft = 113; // Panel1 at 111 + Image1 at 2 inside it
inline constexpr int ImageTop = 16;
inline constexpr int ImageWidth = FrameWidth;
inline constexpr int ImageHeight = FrameHeight;
// The colour, position and web readouts, up to where the magnifier's panel begins.
inline constexpr int ReadoutLeft = 39;
inline constexpr int ReadoutTop = 8;
inline constexpr int ReadoutRight = 110;
inline constexpr int ReadoutBottom = 60;
// The noise frame's caption box, in picture pixels (both ends included).
inline constexpr int CaptionLeft = 40;
inline constexpr int CaptionTop = 100;
inline constexpr int CaptionRight = 151;
inline constexpr int CaptionBottom = 114;

class XClient {
  public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Ok() const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    xcb_window_t Root() const { return root_; }

    // Paints the root background with f(x, y) and clears the root, so that
    // reading the root returns exactly that wherever no window covers it. The
    // picture is also published as the wallpaper, as wallpaper setters do: a
    // compositor paints that rather than the root's own background.
    void PaintRoot(const std::function<Rgb(int, int)>& f);
    void SetResources(std::string_view text);

    // Moves the pointer the way a mouse does (XTest), and returns once the server
    // reports it there.
    bool MovePointer(int x, int y);

    // The screen's pixels in the rectangle, which must lie on the screen.
    Image Screenshot(int x, int y, int w, int h);

    // The mapped top-level window with this WM_NAME, or 0; under a window
    // manager, the client inside its frame.
    xcb_window_t FindMappedWindow(std::string_view name);
    // The child of the root that holds the window: its frame under a window
    // manager, or the window itself.
    xcb_window_t TopLevel(xcb_window_t window);
    // The root's children, bottom of the stack first.
    std::vector<xcb_window_t> Stack();
    // Where a window lies on the screen, and its size; inside a frame too.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> WindowGeometry(xcb_window_t window);

    xcb_atom_t Atom(const char* name);
    struct Property {
        xcb_atom_t type = XCB_NONE;
        int format = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> Cardinals() const; // format 32 values
        std::string Text() const;
    };
    // Nothing when the window does not have the property.
    std::optional<Property> GetProperty(xcb_window_t window, xcb_atom_t property);
    // The same for a window that may be gone already (a window manager's check
    // window from before): its absence is then no fault of the test's.
    std::optional<Property> GetPropertyIfAlive(xcb_window_t window, xcb_atom_t property);
    xcb_window_t SelectionOwner(const char* selection);
    // Takes the selection with a window of our own, as a window manager that
    // replaces another does; the selection is free again once Release is called.
    void TakeSelection(const char* selection);
    void ReleaseSelections();

    // A request to the window manager about the window, the way pagers and
    // taskbars send them (to the root).
    void SendToRoot(xcb_window_t window, const char* type, std::array<std::uint32_t, 5> data);
    // A plain ConfigureWindow of the window's position and size, as a tool like
    // xdotool sends; under a window manager it becomes a request to it.
    void Configure(xcb_window_t window, int x, int y, int width, int height);
    void Raise(xcb_window_t window);
    // A top-level window of our own, filled with one colour and mapped at the
    // given place (which a window manager is told the user chose).
    xcb_window_t CreateWindow(int x, int y, int width, int height, Rgb colour, std::string_view name);

    // Errors that our own requests caused: the test's setup must be clean too.
    int Errors();

  private:
    std::vector<xcb_window_t> selectionWindows_;
    void Sync();
    std::vector<xcb_window_t> Children(xcb_window_t window);
    std::optional<Property> ReadProperty(xcb_window_t window, xcb_atom_t property, bool errorsAreOurs);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_visualid_t visual_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint8_t depth_ = 0;
    xcb_pixmap_t wallpaper_ = 0;
};

// The program as a child process, or another one the test needs (a window
// manager, a compositor): stdout goes nowhere, stderr to a file of its own. The
// destructor kills and reaps it if it still runs.
class Program {
  public:
    // Changes to the environment the test runs in: a value sets, nothing unsets.
    using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
    using Command = std::vector<std::string>; // looked up in PATH

    explicit Program(const EnvironmentChanges& changes = {});
    Program(const Command& command, const EnvironmentChanges& changes);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // Sends the signal and waits (bounded) for the end; returns the wait status, or
    // nothing when it did not end in time.
    std::optional<int> Stop(int signal, std::chrono::milliseconds bound);
    // Waits (bounded) for it to end by itself.
    std::optional<int> Wait(std::chrono::milliseconds bound);
    // Waits (bounded) for an end the test asked for some other way than a signal.
    std::optional<int> WaitForRequestedEnd(std::chrono::milliseconds bound);
    std::string Stderr() const;
    // True once Stop was called: the end was the test's doing.
    bool Stopped() const { return stopped_; }

  private:
    void Spawn(const Command& command, const EnvironmentChanges& changes);

    pid_t pid_ = -1;
    bool stopped_ = false;
    std::optional<int> status_;
    std::string directory_;
};

// Polls until done() holds or the bound passes; done() is always tried once more
// at the end, so a slow machine fails only when the state never came.
template <class F> bool WaitFor(std::chrono::milliseconds bound, F done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// xfwm4 on the test's display, as an Xfce session runs it: it takes its settings
// from xfconfd over D-Bus and exits at once without them, so it gets a session
// bus of its own, and a settings folder of its own so that no user's settings
// change what it does. Its own compositor is off. The destructor stops xfwm4,
// xfconfd and the bus, each by its pid, and waits until the screen is free for
// the next window manager.
class WindowManager {
  public:
    explicit WindowManager(XClient& x) : x_(x) {}
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts it and waits until it manages the screen.
    ::testing::AssertionResult Start(std::chrono::milliseconds bound);
    bool Running();
    std::string Log() const;

  private:
    bool Managing();

    XClient& x_;
    std::string folder_;
    std::optional<Program> bus_;
    std::optional<Program> wm_;
};

// picom with its xrender backend (which works on Xvfb) and none of its optional
// effects. The destructor stops it by its pid and waits until it has let go of
// the screen.
class Compositor {
  public:
    explicit Compositor(XClient& x) : x_(x) {}
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Starts it and waits until it owns the screen's compositing selection.
    ::testing::AssertionResult Start(std::chrono::milliseconds bound);
    bool Running();
    std::string Log() const;

  private:
    XClient& x_;
    std::optional<Program> picom_;
};

// The ring's colour at a picture pixel (frame coordinates), if it is on it.
std::optional<Rgb> RingColour(int x, int y);

// What the magnifier shows for the pointer at p: each of the 19 x 13 screen pixels
// around it as a 10x10 block (source(x, y) gives a screen pixel; cells off the
// screen are black), with the ring, and all of it scale times larger.
Image Enlargement(int px, int py, int screenWidth, int screenHeight,
                  const std::function<Rgb(int, int)>& source, int scale);

// Empty when the images are equal, else a description of the first differences.
std::string Differences(const Image& got, const Image& want);

bool HasRing(const Image& frame, int scale);

struct NoiseVerdict {
    bool onlyBlackAndWhite = false;   // every pixel of the frame
    double whiteOutsideCaption = 0.0; // fraction
    bool captionBorderWhite = false;  // the outermost rows and columns of the box
    int captionBlackPixels = 0;       // glyph pixels inside the box
    bool LooksLikeNoise() const;
};
NoiseVerdict AnalyseNoise(const Image& frame);

// A picture for a failure message: '#' white, '.' black, '?' anything else.
std::string Sketch(const Image& image, int x, int y, int w, int h);

// The running program on a painted 24-bit screen, its window mapped and its first
// frame drawn. Derived fixtures may prepare the server before the program starts.
class ProgramTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::milliseconds StartBound{60000};
    static constexpr std::chrono::milliseconds UpdateBound{20000};
    static constexpr int ParkX = 700; // where the pointer rests at start: away from the window
    static constexpr int ParkY = 500;

    void SetUp() override;
    void TearDown() override;
    virtual void BeforeStart() {}

    // The window's client area in device pixels is ClientWidth x ClientHeight
    // times this.
    int scale = 1;

    Image Frame();    // the magnifier picture as on screen
    Image Readouts(); // the readout labels as on screen
    // Moves the pointer and waits until the magnifier shows want.
    void ExpectFrameFor(int px, int py, const std::function<Image()>& want, const char* what);
    Image PatternEnlargement(int px, int py) const;
    // The enlargement of the screen as read back now: for places where windows
    // rather than the painted pattern lie around the pointer.
    Image ScreenEnlargement(int px, int py);

    XClient x;
    std::optional<Program> program;
    xcb_window_t window = 0;
    XClient::Geometry geometry;
};

} // namespace e2e
