// The desktop of an X server: its root window as the screen device and its core
// pointer, over a connection of its own so that the GUI toolkit's connection never
// waits behind a screen read.
//
// Use it from one thread at a time.
#pragma once

#include "desktop/PixelFormat.h"
#include "desktop/Screen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace desktop {

class X11Desktop final : public Screen {
  public:
    // nullptr or "" means $DISPLAY. On failure returns nullptr and says why in error.
    static std::unique_ptr<X11Desktop> Open(const char* displayName, std::string& error);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // True once the server has gone away (or closed our connection); from then on
    // every call fails and the program should end with a message.
    bool ConnectionLost() const;

    // Empty, or what the user should be told once at start: the screen's pixel
    // format cannot be read, so every pixel reads as black.
    const std::string& Warning() const { return warning_; }

    // Root-window coordinates of the primary monitor's top-left corner: what is
    // subtracted from root coordinates to get screen coordinates.
    POINT PrimaryOrigin() const { return origin_; }

    // True when the server tells us what changes (DAMAGE for the screen, XInput 2
    // raw motion for the pointer), so that a tick where nothing changed can be
    // served without waiting for the server. Without either, every tick asks.
    bool TracksChanges() const { return tracking_; }

    // Diagnostics: how often a call waited for an answer it had just asked for,
    // and how many X errors the server sent us. A tick where nothing changed
    // waits not at all when changes are tracked, else once; any error is a fault.
    std::uint64_t RoundTrips() const { return roundTrips_; }
    std::uint64_t XErrors() const { return errors_; }

    // Screen
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    int Dpi() const override { return dpi_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::uint64_t Snapshot(int x, int y, int width, int height) override;

    // For tests of the fallback: ignore DAMAGE and XInput 2 even where the server
    // has them. Takes effect for connections opened afterwards.
    static void SetChangeTrackingAllowed(bool allowed);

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
        bool Contains(const Area& a) const {
            return !a.Empty() && a.x >= x && a.y >= y && a.x + a.w <= x + w && a.y + a.h <= y + h;
        }
        bool Intersects(const Area& a) const {
            return !Empty() && !a.Empty() && a.x < x + w && x < a.x + a.w && a.y < y + h && y < a.y + a.h;
        }
    };

    explicit X11Desktop(xcb_connection_t* connection);
    bool Init(int screenNumber, std::string& error);
    void InitChangeTracking();

    Area ClipToRoot(long long x, long long y, long long w, long long h) const;
    Area AroundPoint(int rootX, int rootY, int margin) const;
    void EndTick();
    void DropCache();
    void DropPending();
    void DropPointerQuery();
    void AskPointerForNextTick();
    // alreadyRead: only what is queued, without reading the socket again.
    void PollEvents(bool alreadyRead);
    void NoteDamage(const Area& damaged, std::uint32_t sequence);
    bool Cover(const Area& wanted, bool singlePixel);
    void RefreshLayout();
    void RefreshDpi();
    unsigned int RequestImage(const Area& area); // its sequence number
    bool Fetch(const Area& area);
    bool TakePending();
    bool StoreImage(unsigned int sequence, const Area& area);

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
    POINT origin_{0, 0};
    int dpi_ = 96;

    std::optional<PixelFormat> format_; // nothing: the root's pixels cannot be decoded
    std::string warning_;

    bool randr_ = false;
    bool randrMonitors_ = false; // RandR 1.5: GetMonitors
    std::uint8_t randrEventBase_ = 0;
    bool layoutChanged_ = false;
    bool resourcesChanged_ = false;

    // Change tracking; see CursorPos in the .cpp.
    bool tracking_ = false;
    std::uint8_t damageEventBase_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    bool pointerQueried_ = false;      // a pointer query for the next tick is on its way
    unsigned int pointerSequence_ = 0; // of the last pointer query, answered or not
    bool movedSinceQuery_ = false;     // a raw motion came after it
    bool positionLearnt_ = false;      // this tick read the pointer from the server

    bool pointerKnown_ = false;
    int pointerX_ = 0; // root coordinates, as of the last query or warp
    int pointerY_ = 0;

    // The pixels last read; see ReadRect in the .cpp for why.
    bool cacheValid_ = false;
    Area cacheArea_;
    std::vector<std::uint32_t> cache_;
    unsigned int cacheSequence_ = 0; // of the request that read them
    std::uint64_t cacheSnapshot_ = 0;
    bool cacheExpires_ = false; // changed after it was read: good for this tick only
    bool pending_ = false;
    unsigned int pendingSequence_ = 0;
    Area pendingArea_;
    bool pendingDamaged_ = false;

    std::uint64_t roundTrips_ = 0;
    std::uint64_t errors_ = 0;
};

// The value of Xft.dpi in a resource database string (the RESOURCE_MANAGER
// property), rounded; 0 when it is absent or not a sensible number.
int ParseXftDpi(std::string_view resources);

} // namespace desktop
