// The events the X screen hears on its connection: what each kind says changed.
#include "desktop/X11Screen.h"

#include "X11PointerQuery.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace desktop {

namespace x11 {

// One handler per kind of event, each told only what it reads.
struct EventHandlers {
    static void Dispatch(X11Screen& s, const xcb_generic_event_t* event);

    // The root's own, or, on a rootless server, a top-level window's.
    static void Configured(X11Screen& s, const xcb_configure_notify_event_t& notify) {
        if (notify.window == s.layout_.root) {
            s.layout_.changed = true;
        } else if (notify.window == s.top_.id) {
            s.top_.inside = X11Screen::Area{notify.x + notify.border_width, notify.y + notify.border_width,
                                            notify.width, notify.height};
            s.image_.Drop();
            s.DropPending();
        }
    }

    // The window under the pointer shown, hidden or gone: learnt afresh.
    static void ShownOrGone(X11Screen& s, std::uint32_t window, bool destroyed) {
        if (window == s.top_.id && window != 0) {
            s.top_ = X11Screen::TopWindow{window, X11Screen::Area{}, destroyed};
            s.image_.Drop();
            s.DropPending();
        }
    }

    static void PropertyChanged(X11Screen& s, const xcb_property_notify_event_t& notify) {
        if (notify.atom == XCB_ATOM_RESOURCE_MANAGER)
            s.layout_.resourcesChanged = true;
    }

    // reportedAt: the last request of ours the server had handled when it reported.
    static void Damaged(X11Screen& s, const xcb_damage_notify_event_t& notify, std::uint32_t reportedAt) {
        s.image_.NoteDamage(
            X11Screen::Area{notify.area.x, notify.area.y, notify.area.width, notify.area.height}, reportedAt);
    }

    static void Generic(X11Screen& s, const xcb_ge_generic_event_t& event) {
        if (s.tracking_ && event.extension == s.tracking_->xinputOpcode &&
            event.event_type == XCB_INPUT_RAW_MOTION)
            s.pointer_->NoteRawMotion(event.full_sequence);
    }
};

void EventHandlers::Dispatch(X11Screen& s, const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7F;
    switch (type) {
    case 0:
        ++s.errors_;
        return;
    case XCB_CONFIGURE_NOTIFY:
        return Configured(s, *reinterpret_cast<const xcb_configure_notify_event_t*>(event));
    case XCB_MAP_NOTIFY:
        return ShownOrGone(s, reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, false);
    case XCB_UNMAP_NOTIFY:
        return ShownOrGone(s, reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window, false);
    case XCB_DESTROY_NOTIFY:
        return ShownOrGone(s, reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window, true);
    case XCB_PROPERTY_NOTIFY:
        return PropertyChanged(s, *reinterpret_cast<const xcb_property_notify_event_t*>(event));
    case XCB_GE_GENERIC:
        return Generic(s, *reinterpret_cast<const xcb_ge_generic_event_t*>(event));
    default:
        break;
    }
    // Extensions' events, numbered by the server from 64, past every core event.
    if (s.layout_.randr != X11Screen::Layout::RandR::None &&
        (type == s.layout_.randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
         type == s.layout_.randrEventBase + XCB_RANDR_NOTIFY))
        s.layout_.changed = true;
    else if (s.tracking_ && type == s.tracking_->damageEventBase + XCB_DAMAGE_NOTIFY)
        Damaged(s, *reinterpret_cast<const xcb_damage_notify_event_t*>(event), event->full_sequence);
}

} // namespace x11

void X11Screen::PollEvents(bool alreadyRead) {
    for (;;) {
        xcb_generic_event_t* event =
            alreadyRead ? xcb_poll_for_queued_event(connection_) : xcb_poll_for_event(connection_);
        if (!event)
            break;
        x11::EventHandlers::Dispatch(*this, event);
        std::free(event);
    }
}

} // namespace desktop
