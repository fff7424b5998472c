/*
 * Puts up a small window of our own and repaints it in one of two colours. The constructor checks
 * the place, allocates the colours, then creates, maps and first fills the window; from then on
 * shown_ tells Make which colour comes next.
 */
#include "latency/ScreenChange.h"

#include "latency/Xcb.h"

namespace latency {

// The place is centred on the given point: x 500 with size 60 covers 470 to 529.
ScreenChange::ScreenChange(const Setting& s)
    : EventChange(s), place_{s.o.x - s.o.size / 2, s.o.y - s.o.size / 2, s.o.size, s.o.size} {
    const Rect screenRect{0, 0, s.screen.width_in_pixels, s.screen.height_in_pixels};
    if (place_.Overlaps(s.frame))
        Fail("our window would overlap the program's window");
    // Inside alone would accept a size of 0; Overlaps turns an empty rectangle down.
    if (!place_.Overlaps(screenRect) || !place_.Inside(screenRect))
        Fail("our window would not lie wholly on the screen");
    colours_[0] = Colour(0xffff, 0x2000, 0x2000);
    colours_[1] = Colour(0x2000, 0x8000, 0xffff);
    window_ = xcb_generate_id(s.c);
    // The values must stand in the order of their mask bits: background first, then
    // override-redirect, which keeps a window manager from placing or framing the window.
    const uint32_t values[] = {colours_[0], 1};
    xcb_create_window(s.c, XCB_COPY_FROM_PARENT, window_, s.screen.root, static_cast<int16_t>(place_.x),
                      static_cast<int16_t>(place_.y), static_cast<uint16_t>(place_.width),
                      static_cast<uint16_t>(place_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s.screen.root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    gc_ = xcb_generate_id(s.c);
    xcb_create_gc(s.c, gc_, window_, 0, nullptr);
    xcb_map_window(s.c, window_);
    Fill(0);
}

void ScreenChange::Finish() {
    xcb_destroy_window(s_.c, window_);
}

uint32_t ScreenChange::Colour(uint16_t r, uint16_t g, uint16_t b) {
    Reply<xcb_alloc_color_reply_t> reply(
        xcb_alloc_color_reply(s_.c, xcb_alloc_color(s_.c, s_.screen.default_colormap, r, g, b), nullptr));
    if (!reply)
        Fail("cannot allocate a colour");
    return reply->pixel;
}

void ScreenChange::Fill(int which) {
    shown_ = which;
    const uint32_t value = colours_[which];
    xcb_change_gc(s_.c, gc_, XCB_GC_FOREGROUND, &value);
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(place_.width),
                              static_cast<uint16_t>(place_.height)};
    xcb_poly_fill_rectangle(s_.c, window_, gc_, 1, &all);
}

} // namespace latency
