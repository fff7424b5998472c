// The desktop of an X server: its root window as the screen device and its core
// pointer, over a connection of its own so that the GUI toolkit's connection never
// waits behind a screen read.
//
// Use it from one thread at a time.
#pragma once

#include "PixelFormat.h"
#include "desktop/Desktop.h"
#include "gdi/SoftGdiDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace desktop {

class X11Desktop final : public Backend, public softgdi::PixelDevice {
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

    // Diagnostics: how often a call waited for the server, and how many X errors
    // the server sent us. A tick that rereads the same neighbourhood should wait
    // once; any error at all is a fault.
    std::uint64_t RoundTrips() const { return roundTrips_; }
    std::uint64_t XErrors() const { return errors_; }

    // Backend
    HDC ScreenDC() override;
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;

    // softgdi::PixelDevice, in screen coordinates
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    int Dpi() const override { return dpi_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }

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
    };

    explicit X11Desktop(xcb_connection_t* connection);
    bool Init(int screenNumber, std::string& error);

    Area ClipToRoot(long long x, long long y, long long w, long long h) const;
    Area AroundPoint(int rootX, int rootY, int margin) const;
    void EndTick();
    // alreadyRead: only what is queued, without reading the socket again.
    void PollEvents(bool alreadyRead);
    void RefreshLayout();
    void RefreshDpi();
    bool Fetch(const Area& area);
    bool TakePending();
    bool StoreImage(unsigned int sequence, const Area& area);

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
    POINT origin_{0, 0};
    int dpi_ = 96;
    HDC dc_ = nullptr;

    std::optional<PixelFormat> format_; // nothing: the root's pixels cannot be decoded
    std::string warning_;

    bool randr_ = false;
    bool randrMonitors_ = false; // RandR 1.5: GetMonitors
    std::uint8_t randrEventBase_ = 0;
    bool layoutChanged_ = false;
    bool resourcesChanged_ = false;

    bool pointerKnown_ = false;
    int pointerX_ = 0; // root coordinates, as of the last query or warp
    int pointerY_ = 0;

    // The pixels of the current tick; see ReadRect in the .cpp for why.
    bool cacheValid_ = false;
    Area cacheArea_;
    std::vector<std::uint32_t> cache_;
    bool pending_ = false;
    unsigned int pendingSequence_ = 0;
    Area pendingArea_;

    std::uint64_t roundTrips_ = 0;
    std::uint64_t errors_ = 0;
};

// The value of Xft.dpi in a resource database string (the RESOURCE_MANAGER
// property), rounded; 0 when it is absent or not a sensible number.
int ParseXftDpi(std::string_view resources);

} // namespace desktop
