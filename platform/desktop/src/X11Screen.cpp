// The X screen's connection and set-up, and its pointer. The events it hears
// are handled in X11Events.cpp, the layout is read in X11Layout.cpp, the screen
// in X11ImageCache.cpp.
#include "desktop/X11Screen.h"

#include "X11PointerQuery.h"
#include "XcbReplies.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

namespace desktop {

using x11::CountAndFree;
using x11::Reply;

namespace {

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

} // namespace

X11Screen::X11Screen(xcb_connection_t* connection)
    : connection_(connection), pointer_(std::make_unique<x11::PointerQuery>(connection, errors_)) {}

X11Screen::~X11Screen() {
    EndTick();
    pointer_->Drop();
    xcb_disconnect(connection_);
}

std::unique_ptr<X11Screen> X11Screen::Open(const char* displayName, std::string& error,
                                           const X11ScreenOptions& options) {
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
    std::unique_ptr<X11Screen> screen(new X11Screen(connection));
    if (!screen->Init(screenNumber, options, error)) {
        error = "display '" + name + "': " + error;
        return nullptr;
    }
    return screen;
}

bool X11Screen::Init(int screenNumber, const X11ScreenOptions& options, std::string& error) {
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
    if (options.trackChanges)
        InitChangeTracking();
    if (options.rootReadsRefused)
        NoteReadRefused();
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
void X11Screen::InitChangeTracking() {
    if (!format_)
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

void X11Screen::Sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool X11Screen::ConnectionLost() const {
    return xcb_connection_has_error(connection_) != 0;
}

// Sent now and read at the start of the next tick, the answer is there by then:
// the tick waits for nothing. A tick that has just learnt where the pointer is
// does not ask: the next one can go by what this one learnt unless a raw motion
// says otherwise. So a resting pointer costs the server a request every other
// tick, and a moving one, which is asked about anyway, none extra.
//
// No event we can hear carries the position of every move, which would spare
// these queries. A raw motion carries the device's valuators, not where the
// pointer went, and a warp sends none. XInput 2 and core motion selected on the
// root do carry root coordinates, but like every motion event they go to the
// first window under the pointer that selects them, and any toolkit's window
// does: over such a window the root hears nothing of a move or a warp. The
// toolkit's own connection hears motion over our window alone.
void X11Screen::AskPointerForNextTick() {
    if (!tracking_ || ConnectionLost() || pointer_->LearntThisTick())
        return;
    pointer_->AskForNextTick(layout_.root);
}

POINT X11Screen::FromRoot(POINT root) const {
    return POINT{root.x - layout_.origin.x, root.y - layout_.origin.y};
}

// With changes tracked, a tick takes the pointer's position from the query sent
// at the end of the tick before, which has long been answered, or, every other
// tick, from the answer the tick before read. It asks afresh and waits only when
// a raw motion came after the last answer. A warp by another client makes no raw
// motion: it shows within three ticks, when the next answer comes in.
bool X11Screen::CursorPos(POINT& point) {
    EndTick();
    x11::PointerQuery& pointer = *pointer_;
    const bool learntLastTick = pointer.BeginTick();
    if (ConnectionLost()) {
        pointer.Drop();
        return false;
    }
    // One read of the socket takes the events and, as a rule, the answer to the
    // query sent last tick; only when that answer is not in yet does the tick wait.
    PollEvents(false);
    x11::PointerQuery::Answer reply;
    if (pointer.InFlight()) {
        reply = pointer.TakeAnswer();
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
    if (pointer.MovedSince())
        reply.reset();
    if (!reply && tracking_ && learntLastTick && pointer.Position() && !pointer.MovedSince() &&
        !layoutChanged) {
        AskPointerForNextTick();
        point = FromRoot(*pointer.Position());
        return true;
    }

    if (!reply) {
        const xcb_query_pointer_cookie_t cookie = pointer.Ask(layout_.root);
        // The tick reads the area kept ready around the pointer next. Asking for
        // it now, around where the pointer was, lets that read ride on this round
        // trip: the server answers both at once, and the image is as of the same
        // moment as the position.
        AskImageAroundPointer();
        ++roundTrips_;
        reply = pointer.Await(cookie);
    }
    if (!reply) {
        EndTick();
        return false;
    }
    pointer.Learn(POINT{reply->root_x, reply->root_y});
    NoteTopWindow(reply->child);
    // A layout change made before the server answered is already in our queue: take
    // it into account now rather than report this one position against the old
    // primary monitor.
    PollEvents(true);
    if (layout_.changed) {
        EndTick();
        RefreshLayout();
    }
    AskPointerForNextTick();
    point = FromRoot(*pointer.Position());
    return true;
}

bool X11Screen::MoveCursor(int x, int y) {
    EndTick();
    pointer_->Drop();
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
    // The server may have kept the pointer from where it was sent (off every
    // monitor, say): the next tick reads where it went.
    pointer_->Warped(POINT{static_cast<LONG>(rootX), static_cast<LONG>(rootY)});
    AskPointerForNextTick();
    return true;
}

} // namespace desktop
