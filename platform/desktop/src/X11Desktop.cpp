#include "desktop/X11Desktop.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xcb/xinput.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace desktop {

namespace {

// The magnifier shows 19 x 13 pixels centred on the one under the pointer.
constexpr int HalfWidth = 9;
constexpr int HalfHeight = 6;
// How far the pointer may travel between two ticks and still find its new
// neighbourhood in the area prefetched around the old position. A fast flick moves
// a few pixels per millisecond; 8 keeps the prefetch at 35 x 29 pixels (4 KiB).
constexpr int PrefetchMargin = 8;

bool changeTrackingAllowed = true;

// Whether the server generated something (an event) after it had processed our
// request number `request`: it tags each event with the last request of ours it
// had handled then. Sequence numbers wrap at 2^32.
bool NotBefore(std::uint32_t eventSequence, std::uint32_t request) {
    return static_cast<std::int32_t>(eventSequence - request) >= 0;
}

// Errors from replies and from the event queue end here: counted, never ignored.
void CountAndFree(xcb_generic_error_t* error, std::uint64_t& count) {
    if (!error)
        return;
    ++count;
    std::free(error);
}

template <typename T> struct FreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

void FillBlack(int width, int height, std::uint32_t* dst, std::ptrdiff_t stride) {
    for (int row = 0; row < height; ++row)
        std::fill(dst + row * stride, dst + row * stride + width, 0u);
}

std::string VisualClassName(int visualClass) {
    switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
        return "DirectColor";
    default:
        return "unknown";
    }
}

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

X11Desktop::X11Desktop(xcb_connection_t* connection) : connection_(connection) {}

void X11Desktop::SetChangeTrackingAllowed(bool allowed) {
    changeTrackingAllowed = allowed;
}

X11Desktop::~X11Desktop() {
    EndTick();
    DropPointerQuery();
    if (dc_)
        DeleteDC(dc_);
    xcb_disconnect(connection_);
}

std::unique_ptr<X11Desktop> X11Desktop::Open(const char* displayName, std::string& error) {
    std::string name = displayName ? displayName : "";
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        name = env ? env : "";
    }
    if (name.empty()) {
        error = "cannot open display: DISPLAY is not set";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        error = "cannot open display '" + name + "'";
        return nullptr;
    }
    std::unique_ptr<X11Desktop> desktop(new X11Desktop(connection));
    if (!desktop->Init(screenNumber, error)) {
        error = "display '" + name + "': " + error;
        return nullptr;
    }
    return desktop;
}

bool X11Desktop::Init(int screenNumber, std::string& error) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        error = "no screen " + std::to_string(screenNumber);
        return false;
    }
    const xcb_screen_t* screen = screens.data;
    layout_.root = screen->root;
    layout_.width = screen->width_in_pixels;
    layout_.height = screen->height_in_pixels;

    // The root's pixels are decoded by its visual's channel masks. Other kinds of
    // visual (a colour map, grey levels) cannot be decoded without the map, and
    // are shown as black, readouts included, after one word at start.
    PixelFormat::Layout pixels;
    pixels.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    pixels.bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            pixels.bitsPerPixel = f.data->bits_per_pixel;
            pixels.scanlinePad = f.data->scanline_pad;
        }
    }
    int visualClass = -1;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visualClass = v.data->_class;
                pixels.redMask = v.data->red_mask;
                pixels.greenMask = v.data->green_mask;
                pixels.blueMask = v.data->blue_mask;
            }
        }
    }
    if (visualClass == XCB_VISUAL_CLASS_TRUE_COLOR)
        format_ = PixelFormat::ForTrueColor(pixels);
    if (!format_)
        warning_ = "the screen's pixels (" + VisualClassName(visualClass) + " visual, depth " +
                   std::to_string(screen->root_depth) +
                   ") cannot be read; the magnifier and the colour readouts show black";

    // Root size changes and resource database updates come as events on our own
    // connection; other clients' selections on the root are unaffected.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    CountAndFree(
        xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, layout_.root,
                                                                            XCB_CW_EVENT_MASK, &rootEvents)),
        errors_);

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (ext && ext->present) {
        xcb_generic_error_t* e = nullptr;
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), &e));
        CountAndFree(e, errors_);
        // 1.3 brings the primary output; older servers have no notion of a primary.
        if (version && (version->major_version > 1 || version->minor_version >= 3)) {
            layout_.randr = version->major_version > 1 || version->minor_version >= 5
                                ? Layout::RandR::Monitors
                                : Layout::RandR::PrimaryOutput;
            layout_.randrEventBase = ext->first_event;
            const std::uint16_t mask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;
            CountAndFree(xcb_request_check(connection_,
                                           xcb_randr_select_input_checked(connection_, layout_.root, mask)),
                         errors_);
        }
    }
    InitChangeTracking();
    if (xcb_connection_has_error(connection_)) {
        error = "connection closed while setting up";
        return false;
    }
    RefreshLayout();
    RefreshDpi();
    return true;
}

// DAMAGE reports every area of the screen that is drawn to, whoever draws, and
// XInput 2 raw motion every move of a pointing device, whatever window has the
// focus or a grab (from version 2.1). With both, pixels once read stay good
// until damage touches them, and the pointer needs asking afresh only after a
// raw motion: see CursorPos.
void X11Desktop::InitChangeTracking() {
    if (!changeTrackingAllowed || !format_)
        return;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!damage || !damage->present || !input || !input->present)
        return;
    const auto damageCookie = xcb_damage_query_version(connection_, 1, 1);
    const auto inputCookie = xcb_input_xi_query_version(connection_, 2, 2);
    ++roundTrips_;
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_damage_query_version_reply_t> damageVersion(
        xcb_damage_query_version_reply(connection_, damageCookie, &e));
    CountAndFree(e, errors_);
    Reply<xcb_input_xi_query_version_reply_t> inputVersion(
        xcb_input_xi_query_version_reply(connection_, inputCookie, &e));
    CountAndFree(e, errors_);
    if (!damageVersion || !inputVersion ||
        (inputVersion->major_version == 2 && inputVersion->minor_version < 1))
        return;

    const xcb_damage_damage_t id = xcb_generate_id(connection_);
    const auto created =
        xcb_damage_create_checked(connection_, id, layout_.root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    const auto selected = xcb_input_xi_select_events_checked(connection_, layout_.root, 1, &mask.head);
    xcb_generic_error_t* createError = xcb_request_check(connection_, created);
    xcb_generic_error_t* selectError = xcb_request_check(connection_, selected);
    const bool ok = !createError && !selectError;
    CountAndFree(createError, errors_);
    CountAndFree(selectError, errors_);
    if (!ok)
        return;
    tracking_ = ChangeEvents{damage->first_event, input->major_opcode};
}

void X11Desktop::Sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool X11Desktop::ConnectionLost() const {
    return xcb_connection_has_error(connection_) != 0;
}

HDC X11Desktop::ScreenDC() {
    if (!dc_)
        dc_ = softgdi::CreateDeviceDC(this);
    return dc_;
}

X11Desktop::Area X11Desktop::Layout::ClipToRoot(long long x, long long y, long long w, long long h) const {
    const long long x0 = std::max(x, 0LL);
    const long long y0 = std::max(y, 0LL);
    const long long x1 = std::min(x + std::max(w, 0LL), static_cast<long long>(width));
    const long long y1 = std::min(y + std::max(h, 0LL), static_cast<long long>(height));
    if (x0 >= x1 || y0 >= y1)
        return Area{};
    return Area{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
}

X11Desktop::Area X11Desktop::AroundPoint(int rootX, int rootY, int margin) const {
    return layout_.ClipToRoot(static_cast<long long>(rootX) - HalfWidth - margin,
                              static_cast<long long>(rootY) - HalfHeight - margin,
                              2 * (HalfWidth + margin) + 1, 2 * (HalfHeight + margin) + 1);
}

// The next pointer query or move starts a new tick. Unless damage is reported,
// whatever was read belongs to the tick that read it: the screen may have
// changed since.
void X11Desktop::EndTick() {
    if (!tracking_ || image_.expires)
        image_.Drop();
    DropPending();
}

void X11Desktop::DropPending() {
    if (image_.pending) {
        xcb_discard_reply(connection_, image_.pending->sequence);
        image_.pending.reset();
    }
}

void X11Desktop::DropPointerQuery() {
    if (pointer_.inFlight) {
        xcb_discard_reply(connection_, pointer_.sequence);
        pointer_.inFlight = false;
    }
}

// Sent now and read at the start of the next tick, the answer is there by then:
// the tick waits for nothing. A tick that has just learnt where the pointer is
// does not ask: the next one can go by what this one learnt unless a raw motion
// says otherwise. So a resting pointer costs the server a request every other
// tick, and a moving one, which is asked about anyway, none extra.
void X11Desktop::AskPointerForNextTick() {
    if (!tracking_ || ConnectionLost() || pointer_.learntThisTick)
        return;
    DropPointerQuery();
    pointer_.sequence = xcb_query_pointer(connection_, layout_.root).sequence;
    pointer_.inFlight = true;
    pointer_.movedSince = false;
    xcb_flush(connection_);
}

// Damage that the server reported after reading pixels makes them stale; damage
// from before is already in them.
void X11Desktop::ImageCache::NoteDamage(const Area& damaged, std::uint32_t reportedAt) {
    if (NotBefore(reportedAt, sequence) && area.Intersects(damaged))
        Drop();
    if (pending && NotBefore(reportedAt, pending->sequence) && pending->area.Intersects(damaged))
        pending->damaged = true;
}

void X11Desktop::PollEvents(bool alreadyRead) {
    for (;;) {
        xcb_generic_event_t* event =
            alreadyRead ? xcb_poll_for_queued_event(connection_) : xcb_poll_for_event(connection_);
        if (!event)
            break;
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            ++errors_;
        } else if (layout_.randr != Layout::RandR::None &&
                   (type == layout_.randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                    type == layout_.randrEventBase + XCB_RANDR_NOTIFY)) {
            layout_.changed = true;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            layout_.changed = true;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            if (reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == XCB_ATOM_RESOURCE_MANAGER)
                layout_.resourcesChanged = true;
        } else if (tracking_ && type == tracking_->damageEventBase + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            image_.NoteDamage(Area{notify->area.x, notify->area.y, notify->area.width, notify->area.height},
                              event->full_sequence);
        } else if (tracking_ && type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == tracking_->xinputOpcode &&
                generic->event_type == XCB_INPUT_RAW_MOTION &&
                NotBefore(generic->full_sequence, pointer_.sequence))
                pointer_.movedSince = true;
        }
        std::free(event);
    }
}

void X11Desktop::RefreshLayout() {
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

void X11Desktop::RefreshDpi() {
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

// With changes tracked, a tick takes the pointer's position from the query sent
// at the end of the tick before, which has long been answered, or, every other
// tick, from the answer the tick before read. It asks afresh and waits only when
// a raw motion came after the last answer. A warp by another client makes no raw
// motion: it shows within three ticks, when the next answer comes in.
bool X11Desktop::CursorPos(POINT& point) {
    EndTick();
    const bool learntLastTick = pointer_.learntThisTick;
    pointer_.learntThisTick = false;
    if (ConnectionLost()) {
        DropPointerQuery();
        return false;
    }
    // One read of the socket takes the events and, as a rule, the answer to the
    // query sent last tick; only when that answer is not in yet does the tick wait.
    PollEvents(false);
    Reply<xcb_query_pointer_reply_t> reply;
    xcb_generic_error_t* e = nullptr;
    if (pointer_.inFlight) {
        pointer_.inFlight = false;
        void* answer = nullptr;
        if (xcb_poll_for_reply(connection_, pointer_.sequence, &answer, &e)) {
            reply.reset(static_cast<xcb_query_pointer_reply_t*>(answer));
        } else {
            reply.reset(
                xcb_query_pointer_reply(connection_, xcb_query_pointer_cookie_t{pointer_.sequence}, &e));
        }
        CountAndFree(e, errors_);
        // Events that came with a late answer.
        PollEvents(true);
    }
    const bool layoutChanged = layout_.changed;
    if (layoutChanged) {
        RefreshLayout();
        reply.reset();
    }
    if (layout_.resourcesChanged)
        RefreshDpi();
    if (pointer_.movedSince)
        reply.reset();
    if (!reply && tracking_ && learntLastTick && pointer_.position && !pointer_.movedSince &&
        !layoutChanged) {
        AskPointerForNextTick();
        point = POINT{pointer_.position->x - layout_.origin.x, pointer_.position->y - layout_.origin.y};
        return true;
    }

    if (!reply) {
        const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection_, layout_.root);
        // Raw motions from now on are news to this answer.
        pointer_.sequence = cookie.sequence;
        pointer_.movedSince = false;
        // The tick reads the pixels around the pointer next. Asking for them now,
        // around where the pointer was, lets that read ride on this round trip: the
        // server answers both at once, and the image is as of the same moment as
        // the position. Pixels still known good there need no asking.
        if (pointer_.position && format_) {
            const Area area = AroundPoint(pointer_.position->x, pointer_.position->y, PrefetchMargin);
            if (!area.Empty() && !image_.Holds(area))
                image_.pending = ImageCache::Request{RequestImage(area), area, false};
        }
        ++roundTrips_;
        reply.reset(xcb_query_pointer_reply(connection_, cookie, &e));
        CountAndFree(e, errors_);
    }
    if (!reply) {
        EndTick();
        return false;
    }
    pointer_.position = POINT{reply->root_x, reply->root_y};
    pointer_.learntThisTick = true;
    // A layout change made before the server answered is already in our queue: take
    // it into account now rather than report this one position against the old
    // primary monitor.
    PollEvents(true);
    if (layout_.changed) {
        EndTick();
        RefreshLayout();
    }
    AskPointerForNextTick();
    point = POINT{pointer_.position->x - layout_.origin.x, pointer_.position->y - layout_.origin.y};
    return true;
}

bool X11Desktop::MoveCursor(int x, int y) {
    EndTick();
    DropPointerQuery();
    if (ConnectionLost())
        return false;
    PollEvents(false);
    if (layout_.changed)
        RefreshLayout();
    if (layout_.width <= 0 || layout_.height <= 0)
        return false;
    // The server keeps the pointer on the screen anyway, but the request carries
    // 16-bit coordinates: clamping first keeps a far-off target from wrapping round
    // to somewhere in the middle.
    const long long rootX =
        std::clamp(static_cast<long long>(x) + layout_.origin.x, 0LL, layout_.width - 1LL);
    const long long rootY =
        std::clamp(static_cast<long long>(y) + layout_.origin.y, 0LL, layout_.height - 1LL);
    // Waiting for the server makes the move done when this returns, as SetCursorPos
    // is on Windows: whatever looks at the pointer next, in any program, sees it
    // there. A jump is a user's click, so the round trip costs nothing that counts.
    ++roundTrips_;
    const xcb_void_cookie_t cookie =
        xcb_warp_pointer_checked(connection_, XCB_NONE, layout_.root, 0, 0, 0, 0,
                                 static_cast<std::int16_t>(rootX), static_cast<std::int16_t>(rootY));
    xcb_generic_error_t* e = xcb_request_check(connection_, cookie);
    const bool moved = !e && !ConnectionLost();
    CountAndFree(e, errors_);
    if (!moved)
        return false;
    pointer_.position = POINT{static_cast<LONG>(rootX), static_cast<LONG>(rootY)};
    // The server may have kept the pointer from where it was sent (off every
    // monitor, say): the next tick reads where it went.
    pointer_.learntThisTick = false;
    AskPointerForNextTick();
    return true;
}

bool X11Desktop::StoreImage(unsigned int sequence, const Area& area) {
    image_.Drop();
    xcb_get_image_cookie_t cookie{sequence};
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection_, cookie, &e));
    CountAndFree(e, errors_);
    if (!reply)
        return false;
    const std::size_t rowBytes = format_->RowBytes(area.w);
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    if (length < rowBytes * static_cast<std::size_t>(area.h))
        return false;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    image_.pixels.resize(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
    for (int row = 0; row < area.h; ++row)
        format_->DecodeRow(data + static_cast<std::size_t>(row) * rowBytes, area.w,
                           image_.pixels.data() +
                               static_cast<std::size_t>(row) * static_cast<std::size_t>(area.w));
    image_.area = area;
    image_.sequence = sequence;
    image_.snapshot = ++image_.lastSnapshot;
    return true;
}

unsigned int X11Desktop::RequestImage(const Area& area) {
    return xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, layout_.root,
                         static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                         static_cast<std::uint16_t>(area.w), static_cast<std::uint16_t>(area.h), 0xFFFFFFFFu)
        .sequence;
}

bool X11Desktop::Fetch(const Area& area) {
    ++roundTrips_;
    return StoreImage(RequestImage(area), area);
}

bool X11Desktop::TakePending() {
    const ImageCache::Request request = *image_.pending;
    image_.pending.reset();
    const bool ok = StoreImage(request.sequence, request.area);
    // Damage reported while the image was on its way came before it was stored,
    // so NoteDamage could not drop it: it serves this tick, not the next.
    image_.expires = ok && request.damaged;
    return ok;
}

bool X11Desktop::Cover(const Area& wanted, bool singlePixel) {
    if (image_.Holds(wanted))
        return true;
    const Area fetch = singlePixel ? AroundPoint(wanted.x, wanted.y, 0) : wanted;
    bool ok = false;
    if (image_.pending && image_.pending->area.Contains(fetch)) {
        ok = TakePending();
    } else {
        DropPending();
        ok = Fetch(fetch);
    }
    return ok && image_.Holds(wanted);
}

std::uint64_t X11Desktop::Snapshot(int x, int y, int width, int height) {
    if (!tracking_ || width <= 0 || height <= 0 || ConnectionLost())
        return 0;
    const Area wanted = layout_.ClipToRoot(static_cast<long long>(x) + layout_.origin.x,
                                           static_cast<long long>(y) + layout_.origin.y, width, height);
    if (wanted.Empty() || !Cover(wanted, false))
        return 0;
    return image_.snapshot;
}

// A tick reads the pixel under the pointer (GetPixel, a 1 x 1 read) and then the
// 19 x 13 pixels around it (StretchBlt into the magnifier). Each read of the root
// window costs a round trip to the server, which at one tick per millisecond is
// what the sampler mostly waits for. So reads are served from one image per tick:
// the area prefetched with the pointer query when the pointer has not gone far,
// else one fetched on the first read -- for a single pixel, its whole
// neighbourhood, so that the magnifier's read that follows is already covered.
// A tick thus waits once while the pointer moves smoothly, twice after a jump.
// Without damage reports the image is dropped when the next tick starts
// (CursorPos/MoveCursor), so a resting pointer costs one wait per tick too; with
// them it is kept until damage touches it, and a tick where nothing changed
// waits for nothing.
bool X11Desktop::ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) {
    if (width <= 0 || height <= 0)
        return !ConnectionLost();
    const long long rootX = static_cast<long long>(x) + layout_.origin.x;
    const long long rootY = static_cast<long long>(y) + layout_.origin.y;
    // Asking for pixels outside the root window is a BadMatch error, so only the
    // part on the screen is ever requested; the rest stays black.
    const Area wanted = layout_.ClipToRoot(rootX, rootY, width, height);
    const bool whole = !wanted.Empty() && wanted.w == width && wanted.h == height;

    if (wanted.Empty() || ConnectionLost()) {
        FillBlack(width, height, dst, dstStride);
        return false;
    }
    if (!format_) {
        // Black, and said to be black: the readouts then agree with the magnifier.
        FillBlack(width, height, dst, dstStride);
        return whole;
    }
    if (!Cover(wanted, width == 1 && height == 1)) {
        FillBlack(width, height, dst, dstStride);
        return false;
    }

    for (int row = 0; row < height; ++row) {
        std::uint32_t* out = dst + row * dstStride;
        const long long ry = rootY + row;
        if (ry < wanted.y || ry >= wanted.y + wanted.h) {
            std::fill(out, out + width, 0u);
            continue;
        }
        const std::uint32_t* src = image_.pixels.data() + (ry - image_.area.y) * image_.area.w;
        for (int col = 0; col < width; ++col) {
            const long long rx = rootX + col;
            out[col] = (rx < wanted.x || rx >= wanted.x + wanted.w) ? 0u : src[rx - image_.area.x];
        }
    }
    return whole;
}

} // namespace desktop
