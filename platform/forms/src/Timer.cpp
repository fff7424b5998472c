/*
 * Drives a backend timer from the component's interval and enabled flag: each real change restarts
 * or stops the peer, whose ticks return through TTimerAccess.
 */
#include "Peer.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner), peer_(forms_backend::NewTimerPeer(*this)) {
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::Update() {
    // An interval of 0 stops the peer even while enabled_ is true.
    if (enabled_ && interval_ > 0)
        peer_->Start(interval_);
    else
        peer_->Stop();
}

namespace {
unsigned ticksBegun = 0;
} // namespace

void TTimerAccess::Tick(TTimer& timer) {
    // Counted before the handler runs, so OnTimer already sees its own tick in TicksBegun.
    ++ticksBegun;
    if (timer.OnTimer)
        InvokeHandler([&timer] { timer.OnTimer(&timer); });
}

unsigned TTimerAccess::TicksBegun() {
    return ticksBegun;
}
