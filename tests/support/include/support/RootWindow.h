// What a test's own X client does to the root window in the place of the user
// and of other clients: paints its background, moves the pointer over it and
// asks where the pointer is. Each call but PaintRootKeepingPixmap is done on the
// server when it returns.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace testsupport {

// One round trip: the server has handled every request sent before, and the
// errors they caused have arrived.
void RoundTrip(xcb_connection_t* connection);

// Paints width x height pixels of the root's background with pixel(x, y)
// (0x00RRGGBB, as a root of depth 24 stores it) and clears the root, so that
// reading the root returns exactly that wherever no window covers it. Returns
// the background pixmap, which stays allocated for those who read the picture
// from it (a compositor reads the wallpaper so): the caller frees it. The
// caller's next round trip sees the paint done, so that what else it sends with
// the picture (the wallpaper's properties) reaches the server with it.
xcb_pixmap_t PaintRootKeepingPixmap(xcb_connection_t* connection, xcb_window_t root, std::uint8_t depth,
                                    int width, int height,
                                    const std::function<std::uint32_t(int, int)>& pixel);
// The same, with the pixmap freed.
void PaintRoot(xcb_connection_t* connection, xcb_window_t root, std::uint8_t depth, int width, int height,
               const std::function<std::uint32_t(int, int)>& pixel);

// Another client moves the pointer (a warp): no device moved, so no raw motion.
void WarpPointer(xcb_connection_t* connection, xcb_window_t root, int x, int y);
// The user moves the pointer: XTest motion, as a mouse sends, raw motion
// included. The server queues it like real input: the pointer may get there a
// moment after this returns.
void FakeMotion(xcb_connection_t* connection, xcb_window_t root, int x, int y);

struct RootPoint {
    int x = 0;
    int y = 0;
};
// Where the pointer is on the root; nothing when the server did not answer.
std::optional<RootPoint> PointerOnRoot(xcb_connection_t* connection, xcb_window_t root);

} // namespace testsupport
