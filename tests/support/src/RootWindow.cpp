/*
 * Each helper queues its requests on the caller's connection, and xcb may hold them in its buffer
 * until something flushes it. RoundTrip supplies that flush and wait, and the painting, warp and
 * motion helpers end with it, while PaintRootKeepingPixmap leaves it to its caller. No state is
 * kept between calls, and request errors are left on the connection for its owner to read.
 */
#include "support/RootWindow.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace testsupport {

// The server handles one connection's requests in order, so a reply to this cheap query proves the
// earlier ones are done. The answer itself is unused, and freeing a null reply is harmless.
void RoundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_pixmap_t PaintRootKeepingPixmap(xcb_connection_t* connection, xcb_window_t root, std::uint8_t depth,
                                    int width, int height,
                                    const std::function<std::uint32_t(int, int)>& pixel) {
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // Strips that fit in one request without BIG-REQUESTS.
    const int rowsPerStrip = std::max(1, (262144 - 64) / (width * 4));
    // A width of 1920 takes 7680 bytes a row, so 34 rows go in a strip; a height of 1080 then
    // needs 31 full strips and a last one of 26 rows. The width must be above zero, as it divides.
    std::vector<std::uint32_t> strip;
    for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - y0);
        strip.resize(static_cast<std::size_t>(rows * width));
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < width; ++x)
                strip[static_cast<std::size_t>(r * width + x)] = pixel(x, y0 + r);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y0), 0, depth,
                      static_cast<std::uint32_t>(strip.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(strip.data()));
    }
    // Setting the background repaints nothing by itself, so the clear must follow it; zero width
    // and height there reach to the window's far edges.
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    xcb_free_gc(connection, gc);
    return pixmap;
}

void PaintRoot(xcb_connection_t* connection, xcb_window_t root, std::uint8_t depth, int width, int height,
               const std::function<std::uint32_t(int, int)>& pixel) {
    // The root keeps its background: the pixmap's id can go.
    xcb_free_pixmap(connection, PaintRootKeepingPixmap(connection, root, depth, width, height, pixel));
    RoundTrip(connection);
}

void WarpPointer(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
    xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    RoundTrip(connection);
}

void FakeMotion(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
    // Detail 0 makes the coordinates absolute rather than relative to the pointer.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    RoundTrip(connection);
}

std::optional<RootPoint> PointerOnRoot(xcb_connection_t* connection, xcb_window_t root) {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    // Stays empty when the reply is null.
    std::optional<RootPoint> point;
    if (reply)
        point = RootPoint{reply->root_x, reply->root_y};
    std::free(reply);
    return point;
}

} // namespace testsupport
