// The X screen's layout: the root's size, the primary monitor's corner and the
// dpi, read at open and again when the server says they changed.
#include "desktop/X11Screen.h"

#include "XcbReplies.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace desktop {

using x11::CountAndFree;
using x11::Reply;

namespace {

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

} // namespace

int ParseXftDpi(std::string_view resources) {
    int dpi = 0;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = TrimLeft(resources.substr(0, end));
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);

        constexpr std::string_view DpiResource = "Xft.dpi";
        if (line.substr(0, DpiResource.size()) != DpiResource)
            continue;
        line = TrimLeft(line.substr(DpiResource.size()));
        if (line.empty() || line.front() != ':')
            continue;
        line = TrimLeft(line.substr(1));
        double value = 0;
        const auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        (void)next;
        // Later entries win, as they do when the database is loaded.
        if (ec == std::errc{} && value >= 1 && value <= 10000)
            dpi = static_cast<int>(std::lround(value));
    }
    return dpi;
}

X11Screen::Area X11Screen::Layout::ClipToRoot(long long x, long long y, long long w, long long h) const {
    const long long x0 = std::max(x, 0LL);
    const long long y0 = std::max(y, 0LL);
    const long long x1 = std::min(x + std::max(w, 0LL), static_cast<long long>(width));
    const long long y1 = std::min(y + std::max(h, 0LL), static_cast<long long>(height));
    if (x0 >= x1 || y0 >= y1)
        return Area{};
    return Area{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
}

void X11Screen::RefreshLayout() {
    layout_.changed = false;
    // The root may have a new size: nothing read before is known to be right.
    image_.Drop();
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection_, layout_.root);
    xcb_randr_get_monitors_cookie_t monitorsCookie{};
    xcb_randr_get_output_primary_cookie_t primaryCookie{};
    if (layout_.randr == Layout::RandR::Monitors)
        monitorsCookie = xcb_randr_get_monitors(connection_, layout_.root, 1);
    else if (layout_.randr == Layout::RandR::PrimaryOutput)
        primaryCookie = xcb_randr_get_output_primary(connection_, layout_.root);
    ++roundTrips_;

    xcb_generic_error_t* e = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, geometryCookie, &e));
    CountAndFree(e, errors_);
    if (geometry) {
        layout_.width = geometry->width;
        layout_.height = geometry->height;
    }

    POINT origin{0, 0};
    if (layout_.randr == Layout::RandR::Monitors) {
        // Monitors cover both the outputs and those made with xrandr --setmonitor,
        // which is the only way to have several monitors (and so a primary that is
        // not at the root's corner) on a server without real outputs.
        Reply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(connection_, monitorsCookie, &e));
        CountAndFree(e, errors_);
        if (monitors) {
            for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
                 xcb_randr_monitor_info_next(&m)) {
                if (m.data->primary) {
                    origin = POINT{m.data->x, m.data->y};
                    break;
                }
            }
        }
    } else if (layout_.randr == Layout::RandR::PrimaryOutput) {
        Reply<xcb_randr_get_output_primary_reply_t> primary(
            xcb_randr_get_output_primary_reply(connection_, primaryCookie, &e));
        CountAndFree(e, errors_);
        if (primary && primary->output != XCB_NONE) {
            ++roundTrips_;
            Reply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
                connection_, xcb_randr_get_output_info(connection_, primary->output, XCB_CURRENT_TIME), &e));
            CountAndFree(e, errors_);
            if (output && output->crtc != XCB_NONE) {
                ++roundTrips_;
                Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
                    connection_, xcb_randr_get_crtc_info(connection_, output->crtc, XCB_CURRENT_TIME), &e));
                CountAndFree(e, errors_);
                if (crtc)
                    origin = POINT{crtc->x, crtc->y};
            }
        }
    }
    layout_.origin = origin;
}

void X11Screen::RefreshDpi() {
    layout_.resourcesChanged = false;
    ++roundTrips_;
    xcb_generic_error_t* e = nullptr;
    // A resource database is a few KiB; 1 MiB (in 4-byte units) takes all of it.
    Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, layout_.root, XCB_ATOM_RESOURCE_MANAGER,
                                                XCB_ATOM_STRING, 0, 1u << 18),
                               &e));
    CountAndFree(e, errors_);
    int dpi = 0;
    if (property && property->format == 8) {
        const auto* text = static_cast<const char*>(xcb_get_property_value(property.get()));
        dpi = ParseXftDpi(
            std::string_view(text, static_cast<std::size_t>(xcb_get_property_value_length(property.get()))));
    }
    layout_.dpi = dpi > 0 ? dpi : 96;
}

} // namespace desktop
