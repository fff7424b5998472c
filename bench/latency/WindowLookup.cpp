/*
 * Walks the X window tree in both directions. FindByPid goes down from the root, gathering windows
 * level by level before it tests any for the pid; Place climbs from one window to its ancestor
 * just below the root. Windows may vanish between requests, so each reply is checked for null
 * before use.
 */
#include "latency/WindowLookup.h"

#include "latency/Xcb.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace latency {

xcb_window_t FindByPid(xcb_connection_t* c, xcb_window_t root, long pid) {
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    std::vector<xcb_window_t> all, level{root};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        // All queries of a level go out before the first reply is awaited, so a level costs about
        // one round trip, not one per window.
        for (xcb_window_t w : level)
            cookies.push_back(xcb_query_tree(c, w));
        std::vector<xcb_window_t> next;
        for (auto cookie : cookies) {
            Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookie, nullptr));
            if (!r)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(r.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(r.get()));
        }
        all.insert(all.end(), next.begin(), next.end());
        level = std::move(next);
    }
    xcb_window_t best = 0;
    long bestArea = 0;
    for (xcb_window_t w : all) {
        Reply<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // The length is in bytes: one 32-bit CARDINAL gives 4, an absent property 0.
        if (!p || xcb_get_property_value_length(p.get()) != 4)
            continue;
        const uint32_t value = *static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
        if (static_cast<long>(value) != pid)
            continue;
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const long area = static_cast<long>(g->width) * g->height;
        // Strictly greater, so on equal areas the window found first stays, and one of zero area
        // is never chosen.
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

Placement Place(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!g || !t)
        Fail("the window is gone");
    Placement p;
    p.onRoot = {t->dst_x, t->dst_y, g->width, g->height};
    xcb_window_t top = w;
    for (;;) {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        // A failed query also ends the climb, leaving top at the last window reached.
        if (!r || r->parent == root || r->parent == 0)
            break;
        top = r->parent;
    }
    Reply<xcb_get_geometry_reply_t> fg(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    // X reports the size without the border but the position of the border's outer corner: width
    // 800 with a border of 2 spans 804.
    p.frame = fg ? Rect{fg->x, fg->y, fg->width + 2 * fg->border_width, fg->height + 2 * fg->border_width}
                 : p.onRoot;
    return p;
}

} // namespace latency
