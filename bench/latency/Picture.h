#pragma once
// Our copy of the watched window's pixels, in the window's coordinates, over the
// part of it that lies on the screen (GetImage refuses the rest). Depth-24
// pixels in 32 bits have a byte the server may fill with anything; it is masked
// off.
#include "latency/Rect.h"
#include "latency/StampedEvents.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace latency {

class Picture {
  public:
    Picture(xcb_connection_t* c, StampedEvents& events, xcb_window_t w, Rect visible)
        : c_(c), events_(events), window_(w), visible_(visible) {}

    // Reads the whole visible part; false when the server refused.
    bool Load();

    // Reads the rectangle back; true when it differs from our copy, which is
    // brought up to date either way.
    bool Update(Rect r);

    // A hash of our copy, the pixels inside skip (window coordinates) left out.
    uint64_t Fingerprint(const std::vector<Rect>& skip) const;

  private:
    // Pixels of r, one uint32_t each, rows without padding.
    std::optional<std::vector<uint32_t>> Read(Rect r);

    xcb_connection_t* c_;
    StampedEvents& events_; // what comes during a read is stamped as soon as it is in
    xcb_window_t window_;
    Rect visible_;
    std::vector<uint32_t> pixels_;
};

} // namespace latency
