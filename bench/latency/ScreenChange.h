#pragma once
// The screen kind: the pointer rests over a small window of ours, which turns
// to the other of two colours at each event, so that what the program shows
// of the screen must change while the pointer stays still.
#include "latency/Change.h"

#include <cstdint>

namespace latency {

class ScreenChange final : public EventChange {
  public:
    explicit ScreenChange(const Setting& s);
    xcb_window_t Focusable() const override { return window_; }
    void Finish() override;

  protected:
    const char* Name() const override { return "screen"; }
    void Make() override { Fill(1 - shown_); }

  private:
    uint32_t Colour(uint16_t r, uint16_t g, uint16_t b);
    void Fill(int which);

    Rect place_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    uint32_t colours_[2] = {0, 0};
    int shown_ = 0;
};

} // namespace latency
