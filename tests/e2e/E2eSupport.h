// What the end-to-end tests need to drive the real program on a real X server:
// a connection of the test's own that plays the user (paints the desktop, moves
// the pointer, looks at the screen and at window properties), the program as a
// child process, and the pictures the magnifier should show.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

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
inline constexpr int kClientWidth = 314;
inline constexpr int kClientHeight = 220;
inline constexpr int kImageLeft = 113; // Panel1 at 111 + Image1 at 2 inside it
inline constexpr int kImageTop = 16;
inline constexpr int kImageWidth = 190;
inline constexpr int kImageHeight = 130;
// The colour, position and web readouts, up to where the magnifier's panel begins.
inline constexpr int kReadoutLeft = 39;
inline constexpr int kReadoutTop = 8;
inline constexpr int kReadoutRight = 110;
inline constexpr int kReadoutBottom = 60;
// The noise frame's caption box, in picture pixels (both ends included).
inline constexpr int kCaptionLeft = 40;
inline constexpr int kCaptionTop = 100;
inline constexpr int kCaptionRight = 151;
inline constexpr int kCaptionBottom = 114;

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
    // reading the root returns exactly that wherever no window covers it.
    void PaintRoot(const std::function<Rgb(int, int)>& f);
    void SetResources(std::string_view text);

    // Moves the pointer the way a mouse does (XTest), and returns once the server
    // reports it there.
    bool MovePointer(int x, int y);

    // The screen's pixels in the rectangle, which must lie on the screen.
    Image Screenshot(int x, int y, int w, int h);

    // The mapped top-level window with this WM_NAME, or 0.
    xcb_window_t FindMappedWindow(std::string_view name);
    // Geometry of a top-level window on the root.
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

    // Errors that our own requests caused: the test's setup must be clean too.
    int Errors();

  private:
    void Sync();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint8_t depth_ = 0;
};

// The program as a child process: stdout goes nowhere, stderr to a file of its
// own. The destructor kills and reaps it if it still runs.
class Program {
  public:
    // Changes to the environment the test runs in: a value sets, nothing unsets.
    using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit Program(const EnvironmentChanges& changes = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running();
    // Sends the signal and waits (bounded) for the end; returns the wait status, or
    // nothing when it did not end in time.
    std::optional<int> Stop(int signal, std::chrono::milliseconds bound);
    // Waits (bounded) for it to end by itself.
    std::optional<int> Wait(std::chrono::milliseconds bound);
    std::string Stderr() const;
    // True once Stop was called: the end was the test's doing.
    bool Stopped() const { return stopped_; }

  private:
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

// The ring's colour at a picture pixel (190 x 130 coordinates), if it is on it.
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
    static constexpr std::chrono::milliseconds kStartBound{60000};
    static constexpr std::chrono::milliseconds kUpdateBound{20000};
    static constexpr int kParkX = 700; // where the pointer rests at start: away from the window
    static constexpr int kParkY = 500;

    void SetUp() override;
    void TearDown() override;
    virtual void BeforeStart() {}

    // The window's client area in device pixels is kClientWidth x kClientHeight
    // times this.
    int scale = 1;

    Image Frame();    // the magnifier picture as on screen
    Image Readouts(); // the readout labels as on screen
    // Moves the pointer and waits until the magnifier shows want.
    void ExpectFrameFor(int px, int py, const std::function<Image()>& want, const char* what);
    Image PatternEnlargement(int px, int py) const;

    XClient x;
    std::optional<Program> program;
    xcb_window_t window = 0;
    XClient::Geometry geometry;
};

} // namespace e2e
