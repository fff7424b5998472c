// A screen and pointer in memory, for tests of whatever reads the desktop: a grid
// of pixels that may extend left of and above the primary monitor, a pointer that
// stays on the grid as a real one stays on the screen, and counts of the calls.
#pragma once

#include "desktop/Screen.h"

#include <cstdint>
#include <vector>

namespace desktop {

class FakeScreen final : public Screen {
  public:
    // A width x height grid whose cell (primaryOrigin.x, primaryOrigin.y) is the
    // screen's (0, 0): an origin of (100, 0) puts 100 columns at negative x.
    // Every cell starts black; the pointer starts at (0, 0).
    FakeScreen(int width, int height, POINT primaryOrigin = POINT{0, 0});
    FakeScreen(const FakeScreen&) = delete;
    FakeScreen& operator=(const FakeScreen&) = delete;

    // Screen coordinates, colours as COLORREF (0x00BBGGRR); cells off the grid are
    // left out.
    void SetPixel(int x, int y, COLORREF color);
    void Fill(int x, int y, int width, int height, COLORREF color);
    // The stored value, 0x00RRGGBB as ReadRect gives it; 0 off the grid.
    std::uint32_t Pixel(int x, int y) const;

    // Puts the pointer where the user would have moved it (clamped to the grid).
    void SetPointer(int x, int y);
    POINT Pointer() const { return pointer_; }

    // The grid in screen coordinates; right and bottom are exclusive.
    RECT Bounds() const;

    // A lost device fails every call, as the X backend does once its server is gone.
    void SetLost(bool lost) { lost_ = lost; }
    bool ConnectionLost() const { return lost_; }
    void SetDpi(int dpi) { dpi_ = dpi; }

    int Reads() const { return reads_; }
    int Moves() const { return moves_; }
    int CursorQueries() const { return cursorQueries_; }
    void ResetCounters() { reads_ = moves_ = cursorQueries_ = 0; }

    // Screen
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    int Dpi() const override { return dpi_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Every change of a pixel gives the whole grid a new snapshot.
    std::uint64_t Snapshot(int x, int y, int width, int height) override;

  private:
    bool OnGrid(long long gx, long long gy) const {
        return gx >= 0 && gy >= 0 && gx < width_ && gy < height_;
    }

    int width_;
    int height_;
    POINT origin_;
    std::vector<std::uint32_t> pixels_;
    POINT pointer_{0, 0};
    bool lost_ = false;
    int dpi_ = 96;
    std::uint64_t snapshot_;
    int reads_ = 0;
    int moves_ = 0;
    int cursorQueries_ = 0;
};

} // namespace desktop
