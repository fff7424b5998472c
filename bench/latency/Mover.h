#pragma once
// The helper behind --mover, for a pointer that only the compositor can move.
// It runs under /bin/sh with pipes on its stdin and stdout, prints one line
// starting "ready" once it can move the pointer, then takes lines "warp X Y" and
// answers each with one line, "ok" or "error MESSAGE". Its answers are read on a
// thread of their own and stamped as they come, so that waiting for one never
// holds up the stamping of the damage reports, which the main thread does.
#include "latency/Clock.h"

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace latency {

class Mover {
  public:
    struct Line {
        std::string text;
        Clock::time_point at;
    };

    // Starts the helper and waits up to waitS for its "ready".
    Mover(const std::string& command, double waitS);
    ~Mover();
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    void Warp(int x, int y);

    // The helper's next line, or nothing by the deadline.
    std::optional<Line> Next(Clock::time_point deadline);

    // Its answer to a warp: when it came; fails on an error or on silence.
    Clock::time_point Answer(double waitS);

  private:
    void Read();

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Line> lines_;
    bool ended_ = false;
};

} // namespace latency
