#pragma once
// The motion kind. The pointer keeps moving, --rate-hz times a second, round a
// cycle of --spots spots whose magnifier source areas share no pixel. Moves come
// faster than a program may paint, so a paint cannot be matched to a move by its
// order: it is matched by its picture. First the pointer visits each spot of the
// cycle and rests there until the window has stopped changing, twice round; the
// window's settled picture (the restless areas left out) is that spot's
// fingerprint, kept when both rounds agree and no other spot has it. Then the
// pointer moves round the cycle at the rate. A changed paint whose picture is
// spot s's shows the latest move to s sent so far. The latency of a move runs
// from just before it was sent to the first paint showing that move or a later
// one: a program that skips to a newer position has, as far as anyone watching
// can tell, caught up with the older ones too. A move not so shown within the
// timeout is a timeout. Spots recur every SPOTS moves, so a picture older than
// SPOTS / RATE seconds would pass for the newer visit; the run refuses a
// timeout that long.
#include "latency/Change.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace latency {

class Motion final : public Change {
  public:
    explicit Motion(const Setting& s) : Change(s), area_(MoveArea()) {}
    void Measure(Watch& watch, double period, Report& report) override;

  private:
    // The cycle: spots within the area whose magnifier source areas share no
    // pixel, so that each spot's picture is its own.
    std::vector<Point> Spots();

    // Fingerprint -> spot, sorted, of the spots whose settled picture is their
    // own; counts the spots whose picture differed between the two rounds.
    std::vector<std::pair<uint64_t, int>> Learn(Watch& watch, const std::vector<Point>& cycle, double period,
                                                long& unsteady);

    Rect area_;
};

} // namespace latency
