// The X screen's reads, served from a cache of the pixels last read.
#include "desktop/X11Screen.h"

#include "X11PointerQuery.h"
#include "XcbReplies.h"
#include "gdi/SoftGdiDevice.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_discard_reply

#include <algorithm>

namespace desktop {

using x11::CountAndFree;
using x11::NotBefore;
using x11::Reply;

namespace {

// How far the pointer may travel between two ticks and still find the area kept
// ready around its new position in the one prefetched around the old. A fast
// flick moves a few pixels per millisecond; 8 grows 19 x 13 pixels to 35 x 29
// (4 KiB).
constexpr int PrefetchMargin = 8;

void FillBlack(int width, int height, std::uint32_t* dst, std::ptrdiff_t stride) {
    for (int row = 0; row < height; ++row)
        std::fill(dst + row * stride, dst + row * stride + width, 0u);
}

} // namespace

void X11Screen::KeepReady(int left, int top, int width, int height) {
    image_.keptReady = Area{left, top, width, height};
}

// Worked out in long long: the caller's area may be anything an int holds.
bool X11Screen::ImageCache::KeepsItsPixelReady() const {
    return keptReady.x <= 0 && keptReady.y <= 0 && static_cast<long long>(keptReady.x) + keptReady.w > 0 &&
           static_cast<long long>(keptReady.y) + keptReady.h > 0;
}

// The area kept ready around a pixel of the root, grown by margin on every side
// and clipped to the root; empty when nothing is kept ready.
X11Screen::Area X11Screen::AroundPoint(int rootX, int rootY, int margin) const {
    const Area& kept = image_.keptReady;
    if (kept.Empty())
        return Area{};
    return layout_.ClipToRoot(
        static_cast<long long>(rootX) + kept.x - margin, static_cast<long long>(rootY) + kept.y - margin,
        static_cast<long long>(kept.w) + 2LL * margin, static_cast<long long>(kept.h) + 2LL * margin);
}

// The next pointer query or move starts a new tick. Unless damage is reported,
// whatever was read belongs to the tick that read it: the screen may have
// changed since.
void X11Screen::EndTick() {
    // A rootless server's damage reports are for the root, which has no pixels:
    // what a window read there shows is good for the tick that read it.
    if (!tracking_ || image_.expires || rootless_)
        image_.Drop();
    DropPending();
}

void X11Screen::DropPending() {
    if (image_.pending) {
        xcb_discard_reply(connection_, image_.pending->sequence);
        image_.pending.reset();
    }
}

// Damage that the server reported after reading pixels makes them stale; damage
// from before is already in them.
void X11Screen::ImageCache::NoteDamage(const Area& damaged, std::uint32_t reportedAt) {
    if (NotBefore(reportedAt, sequence) && area.Intersects(damaged))
        Drop();
    if (pending && NotBefore(reportedAt, pending->sequence) && pending->area.Intersects(damaged))
        pending->damaged = true;
}

// The tick reads the area kept ready around the pointer next: see CursorPos.
// Pixels still known good there need no asking.
void X11Screen::AskImageAroundPointer() {
    const std::optional<POINT>& position = pointer_->Position();
    if (!position || !format_)
        return;
    const Area area = AroundPoint(position->x, position->y, PrefetchMargin);
    if (area.Empty() || image_.Holds(area))
        return;
    const Area source = Readable(area);
    if (!source.Empty())
        image_.pending = ImageCache::Request{RequestImage(source), area, source, false};
}

// The pixels of source, asked for by request number sequence, stored as area's:
// whatever of area lies outside source is black.
bool X11Screen::StoreImage(unsigned int sequence, const Area& area, const Area& source) {
    image_.Drop();
    Reply<xcb_get_image_reply_t> reply;
    if (!source.Empty()) {
        xcb_generic_error_t* e = nullptr;
        reply.reset(xcb_get_image_reply(connection_, xcb_get_image_cookie_t{sequence}, &e));
        if (e && e->error_code == XCB_MATCH) {
            std::free(e);
            NoteReadRefused();
            return false;
        }
        CountAndFree(e, errors_);
        if (!reply)
            return false;
    }
    const std::size_t count = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h);
    if (source.Empty() || !(source == area))
        image_.pixels.assign(count, 0u);
    else
        image_.pixels.resize(count);
    if (reply) {
        const std::size_t rowBytes = format_->RowBytes(source.w);
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
        if (length < rowBytes * static_cast<std::size_t>(source.h))
            return false;
        const std::uint8_t* data = xcb_get_image_data(reply.get());
        for (int row = 0; row < source.h; ++row)
            format_->DecodeRow(data + static_cast<std::size_t>(row) * rowBytes, source.w,
                               image_.pixels.data() +
                                   static_cast<std::size_t>(source.y - area.y + row) *
                                       static_cast<std::size_t>(area.w) +
                                   (source.x - area.x));
    }
    image_.area = area;
    image_.shown = source;
    image_.sequence = sequence;
    // Nothing read is black wherever it lies: one id serves every such image, so
    // that a magnifier over windows that cannot be read is not drawn anew each tick.
    if (source.Empty()) {
        if (!nothingReadSnapshot_)
            nothingReadSnapshot_ = softgdi::NewSnapshotId();
        image_.snapshot = nothingReadSnapshot_;
    } else {
        image_.snapshot = softgdi::NewSnapshotId();
    }
    return true;
}

unsigned int X11Screen::RequestImage(const Area& source) {
    // A rootless server's windows are read in their own coordinates.
    const std::uint32_t drawable = rootless_ ? top_.id : layout_.root;
    const int x = rootless_ ? source.x - top_.inside.x : source.x;
    const int y = rootless_ ? source.y - top_.inside.y : source.y;
    return xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y), static_cast<std::uint16_t>(source.w),
                         static_cast<std::uint16_t>(source.h), 0xFFFFFFFFu)
        .sequence;
}

// Rootless servers (Xwayland): the root window has no pixels, and a read of it
// is refused. The pixels there are the X11 programs' windows' own, so the part of
// a read that the top-level window under the pointer covers comes from that
// window; the rest is black and said to be unread. Over the windows of other
// programs (a Wayland desktop's) the pointer is over no X window, or over an
// input-only one whose read is refused once: such ticks ask the server for no
// pixels at all.
X11Screen::Area X11Screen::Readable(const Area& area) {
    if (!rootless_)
        return area;
    if (top_.id == 0 || top_.refused || (top_.inside.Empty() && !LearnTopWindow()))
        return Area{};
    return area.Intersection(top_.inside);
}

bool X11Screen::LearnTopWindow() {
    ++roundTrips_;
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top_.id), &e));
    // The window may have gone since the pointer was over it.
    std::free(e);
    if (!geometry || geometry->width == 0 || geometry->height == 0) {
        top_.refused = true;
        return false;
    }
    top_.inside = Area{geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                       geometry->width, geometry->height};
    return true;
}

// From every answer to a pointer query: the top-level window under the pointer.
void X11Screen::NoteTopWindow(std::uint32_t window) {
    if (window == top_.id)
        return;
    top_ = TopWindow{window, Area{}, false};
    // An image asked for with this query came from the window before.
    if (rootless_)
        DropPending();
}

// A read that the server refused although it lay on the screen: on the root,
// the server is rootless; on a window, that window cannot be read.
void X11Screen::NoteReadRefused() {
    if (rootless_) {
        top_.refused = true;
        return;
    }
    rootless_ = true;
    // From now on the windows' moves, maps and unmaps matter: they are what is read.
    const std::uint32_t rootEvents =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, layout_.root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(connection_);
}

bool X11Screen::Fetch(const Area& area) {
    const Area source = Readable(area);
    if (source.Empty())
        return StoreImage(0, area, source);
    ++roundTrips_;
    return StoreImage(RequestImage(source), area, source);
}

bool X11Screen::TakePending() {
    const ImageCache::Request request = *image_.pending;
    image_.pending.reset();
    const bool ok = StoreImage(request.sequence, request.area, request.source);
    // Damage reported while the image was on its way came before it was stored,
    // so NoteDamage could not drop it: it serves this tick, not the next.
    image_.expires = ok && request.damaged;
    return ok;
}

bool X11Screen::Cover(const Area& wanted, bool singlePixel) {
    if (image_.Holds(wanted))
        return true;
    const Area fetch =
        singlePixel && image_.KeepsItsPixelReady() ? AroundPoint(wanted.x, wanted.y, 0) : wanted;
    bool ok = false;
    if (image_.pending && image_.pending->area.Contains(fetch)) {
        ok = TakePending();
    } else {
        DropPending();
        ok = Fetch(fetch);
    }
    return ok && image_.Holds(wanted);
}

std::uint64_t X11Screen::Snapshot(int x, int y, int width, int height) {
    if (!tracking_ || width <= 0 || height <= 0 || ConnectionLost())
        return 0;
    const Area wanted = layout_.ClipToRoot(static_cast<long long>(x) + layout_.origin.x,
                                           static_cast<long long>(y) + layout_.origin.y, width, height);
    if (wanted.Empty() || !Cover(wanted, false))
        return 0;
    return image_.snapshot;
}

// A tick reads the pixel under the pointer (GetPixel, a 1 x 1 read) and then the
// area around it that the caller keeps ready (KeepReady; a StretchBlt of 19 x 13
// pixels into the magnifier). Each read of the root window costs a round trip to
// the server, which at one tick per millisecond is what the sampler mostly waits
// for. So reads are served from one image per tick: the area prefetched with the
// pointer query when the pointer has not gone far, else one fetched on the first
// read -- for a single pixel, the whole area kept ready around it, so that the
// read that follows is already covered. A tick thus waits once while the pointer
// moves smoothly, twice after a jump (with nothing kept ready, once per read).
// Without damage reports the image is dropped when the next tick starts
// (CursorPos/MoveCursor), so a resting pointer costs one wait per tick too; with
// them it is kept until damage touches it, and a tick where nothing changed
// waits for nothing.
bool X11Screen::ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) {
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
    // On a rootless server, only what a window showed was read.
    const bool read = image_.shown.Contains(wanted);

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
    return whole && read;
}

} // namespace desktop
