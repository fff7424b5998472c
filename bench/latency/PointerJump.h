#pragma once
// The move kind: the pointer jumps to a spot of the move area whose magnifier
// source area shares no pixel with the last one's, so that the program's
// picture must change.
#include "latency/Change.h"
#include "latency/Mover.h"

namespace latency {

class PointerJump : public EventChange {
  public:
    explicit PointerJump(const Setting& s) : EventChange(s), area_(MoveArea()) {}
    void Rest(int x, int y) override;

  protected:
    const char* Name() const override { return "move"; }
    void Make() override;
    virtual void Warp(int x, int y) { MovePointer(x, y); }

  private:
    Rect area_;
    Point last_{0, 0};
};

// The move kind with --mover, for a pointer that only the compositor can move
// (Xwayland's XTest reaches no further than Xwayland). A change is confirmed
// when the helper answers its warp.
class MoverJump final : public PointerJump {
  public:
    explicit MoverJump(const Setting& s) : PointerJump(s), mover_(s.o.mover, s.o.waitS) {}
    void Rest(int x, int y) override;

  protected:
    void Warp(int x, int y) override;
    // The helper has the warp done when it says so; the X round trip only
    // confirms our own stamp's request.
    Clock::time_point Confirmed(Clock::time_point) override { return mover_.Answer(s_.o.waitS); }

  private:
    Mover mover_;
};

} // namespace latency
