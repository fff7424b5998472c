// The screen of an X server: its root window and its core pointer, over a
// connection of its own so that the GUI toolkit's connection never waits behind
// a screen read.
//
// Use it from one thread at a time.
#pragma once

#include "desktop/PixelFormat.h"
#include "desktop/Screen.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace desktop {

namespace x11 {
class PointerQuery;
struct EventHandlers;
} // namespace x11

// How X11Screen::Open sets the connection up. The defaults are what the program
// uses; the rest lets tests play servers that this one is not.
struct X11ScreenOptions {
    // Whether DAMAGE and XInput 2 are used where the server has them; without,
    // the screen behaves as on a server that lacks them (see TracksChanges).
    bool trackChanges = true;
    // Whether the root's reads are taken as refused from the start, as on a
    // rootless server (see Rootless).
    bool rootReadsRefused = false;
};

class X11Screen final : public Screen {
  public:
    // nullptr or "" means $DISPLAY. On failure returns nullptr and says why in error.
    static std::unique_ptr<X11Screen> Open(const char* displayName, std::string& error,
                                           const X11ScreenOptions& options = X11ScreenOptions{});
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // True once the server has gone away (or closed our connection); from then on
    // every call fails and the program should end with a message.
    bool ConnectionLost() const;

    // Empty, or what the user should be told once at start: the screen's pixel
    // format cannot be read, so every pixel reads as black.
    const std::string& Warning() const { return warning_; }

    // Root-window coordinates of the primary monitor's top-left corner: what is
    // subtracted from root coordinates to get screen coordinates.
    POINT PrimaryOrigin() const { return layout_.origin; }

    // True when the server tells us what changes (DAMAGE for the screen, XInput 2
    // raw motion for the pointer), so that a tick where nothing changed can be
    // served without waiting for the server. Without either, every tick asks.
    bool TracksChanges() const { return tracking_.has_value(); }

    // The area, relative to the pointer's pixel, that the reads following each
    // pointer query will ask for: (-9, -6, 19, 13) for 19 x 13 pixels centred on
    // the pointer. It is asked for with the pointer query, grown for a pointer that
    // moves on, so that those reads need no round trip of their own; and a 1 x 1
    // read of a pixel that lies within it brings the whole area around that pixel.
    // Until this is called nothing is kept ready: nothing is asked for with the
    // pointer, and a 1 x 1 read brings its pixel alone.
    void KeepReady(int left, int top, int width, int height) override;

    // Diagnostics: how often a call waited for an answer it had just asked for,
    // and how many X errors the server sent us. A tick where nothing changed
    // waits not at all when changes are tracked, else once; any error is a fault.
    std::uint64_t RoundTrips() const { return roundTrips_; }
    std::uint64_t XErrors() const { return errors_; }

    // Screen
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    int Dpi() const override { return layout_.dpi; }
    int Width() const override { return layout_.width; }
    int Height() const override { return layout_.height; }
    std::uint64_t Snapshot(int x, int y, int width, int height) override;

    // True once the server refused to read its root window, as a rootless one
    // does (Xwayland on a Wayland desktop): pixels are then read from the
    // top-level window under the pointer. See X11ImageCache.cpp.
    bool Rootless() const { return rootless_; }

    // For tests: waits until the server has handled all we sent and all it told us
    // has arrived, as the time between two ticks makes sure of in use. Not counted
    // as a round trip.
    void Sync();

  private:
    // A rectangle of the root window; empty when w or h is 0.
    struct Area {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        bool Empty() const { return w <= 0 || h <= 0; }
        bool operator==(const Area&) const = default;
        bool Contains(const Area& a) const {
            return !a.Empty() && a.x >= x && a.y >= y && a.x + a.w <= x + w && a.y + a.h <= y + h;
        }
        bool Intersects(const Area& a) const {
            return !Empty() && !a.Empty() && a.x < x + w && x < a.x + a.w && a.y < y + h && y < a.y + a.h;
        }
        Area Intersection(const Area& a) const {
            if (!Intersects(a))
                return Area{};
            const int left = std::max(x, a.x);
            const int top = std::max(y, a.y);
            return Area{left, top, std::min(x + w, a.x + a.w) - left, std::min(y + h, a.y + a.h) - top};
        }
    };

    // The screen's shape: the root window, its size, where the primary monitor's
    // corner lies on it and the dpi, with the events that say they changed. Read
    // at open, and again by the next tick after such an event.
    struct Layout {
        // What RandR tells about monitors: from 1.3 the primary output, from 1.5
        // monitors, which include those made with xrandr --setmonitor.
        enum class RandR : std::uint8_t { None, PrimaryOutput, Monitors };

        std::uint32_t root = 0;
        int width = 0;
        int height = 0;
        POINT origin{0, 0};
        int dpi = 96;
        RandR randr = RandR::None;
        std::uint8_t randrEventBase = 0;
        bool changed = false;          // the root or its monitors changed since they were read
        bool resourcesChanged = false; // so did the resource database, and with it maybe the dpi

        // The part of the rectangle on the root, from coordinates that may lie far
        // outside it (hence long long).
        Area ClipToRoot(long long x, long long y, long long w, long long h) const;
    };

    // The event codes of DAMAGE and XInput 2, on a server that has both and sends
    // us their events: pixels once read are then good until damage touches them,
    // and the pointer needs asking only after a raw motion. See CursorPos.
    struct ChangeEvents {
        std::uint8_t damageEventBase = 0;
        std::uint8_t xinputOpcode = 0;
    };

    // The pixels last read, and the image asked for with the pointer query that
    // may be on its way; see ReadRect in X11ImageCache.cpp for why.
    struct ImageCache {
        // An image asked for whose answer is not read yet.
        struct Request {
            unsigned int sequence = 0;
            Area area;
            Area source;          // the part of area asked for: all of it but on a rootless server
            bool damaged = false; // damage was reported after the server read it
        };

        Area keptReady; // relative to the pointer's pixel, as KeepReady gave it; empty: nothing
        std::vector<std::uint32_t> pixels; // decoded, row by row; kept allocated from tick to tick
        Area area;                         // what pixels hold; empty when they hold nothing
        Area shown;                        // the part of area read from the server; the rest is black
        unsigned int sequence = 0;         // of the request that read them
        std::uint64_t snapshot = 0;
        bool expires = false; // changed after it was read: good for this tick only
        std::optional<Request> pending;

        bool Holds(const Area& a) const { return area.Contains(a); }
        // Whether a pixel lies within the area kept ready around it.
        bool KeepsItsPixelReady() const;
        void Drop() {
            area = Area{};
            shown = Area{};
            expires = false;
        }
        // Damage the server reported after handling our request number reportedAt.
        void NoteDamage(const Area& damaged, std::uint32_t reportedAt);
    };

    // On a rootless server the window whose pixels are read: the top-level one
    // under the pointer, as the last pointer query said.
    struct TopWindow {
        std::uint32_t id = 0; // 0: the pointer is over no window
        Area inside;          // on the root; empty until asked for
        bool refused = false; // the server refused to read it (input-only, unmapped, gone)
    };

    // The connection, its set-up, the pointer and events: X11Screen.cpp.
    explicit X11Screen(xcb_connection_t* connection);
    bool Init(int screenNumber, const X11ScreenOptions& options, std::string& error);
    void InitChangeTracking();
    void AskPointerForNextTick();
    // Where the pointer is on the screen, from where it is on the root.
    POINT FromRoot(POINT root) const;

    // The events we hear, each kind handled by x11::EventHandlers: X11Events.cpp.
    // alreadyRead: only what is queued, without reading the socket again.
    void PollEvents(bool alreadyRead);
    friend struct x11::EventHandlers;

    // The layout: X11Layout.cpp.
    void RefreshLayout();
    void RefreshDpi();

    // Screen reads and their cache: X11ImageCache.cpp.
    Area AroundPoint(int rootX, int rootY, int margin) const; // the area kept ready, on the root
    void AskImageAroundPointer();
    void EndTick();
    void DropPending();
    bool Cover(const Area& wanted, bool singlePixel);
    unsigned int RequestImage(const Area& area); // its sequence number
    bool Fetch(const Area& area);
    bool TakePending();
    bool StoreImage(unsigned int sequence, const Area& area, const Area& source);
    // Rootless servers: what of area can be read, and what is known of the window.
    Area Readable(const Area& area);
    bool LearnTopWindow();
    void NoteTopWindow(std::uint32_t window);
    void NoteReadRefused();

    xcb_connection_t* connection_;
    std::uint64_t roundTrips_ = 0;
    std::uint64_t errors_ = 0;

    std::optional<PixelFormat> format_; // nothing: the root's pixels cannot be decoded
    std::string warning_;

    Layout layout_;
    std::optional<ChangeEvents> tracking_; // nothing: every tick asks the server
    std::unique_ptr<x11::PointerQuery> pointer_;
    ImageCache image_;
    bool rootless_ = false;
    TopWindow top_;
    std::uint64_t nothingReadSnapshot_ = 0;
};

// The value of Xft.dpi in a resource database string (the RESOURCE_MANAGER
// property), rounded; 0 when it is absent or not a sensible number.
int ParseXftDpi(std::string_view resources);

} // namespace desktop
