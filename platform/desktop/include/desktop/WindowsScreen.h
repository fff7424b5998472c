// The Windows desktop as the sampler reads it. A capture thread of the screen's
// own reads the box around the pointer, from Desktop Duplication where the
// system gives it and with GDI where not, and publishes it as a sample: where
// the pointer is, the pixels around it and their id. A tick takes the newest
// sample when it asks where the pointer is, and reads that sample's pixels, so
// the colour, the magnifier and the position always come from one sample, and
// the window's thread never waits on the compositor.
#pragma once

#include "desktop/Screen.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

class CaptureSource;

class WindowsScreen final : public Screen {
  public:
    // What the capture thread reads and asks. Each can be replaced: by tests, and
    // by the benchmark's model of a real desktop's costs.
    struct Sources {
        // Desktop Duplication; nullptr where it cannot be had now. Asked again
        // every RetryInterval while the fall-back serves.
        std::function<std::unique_ptr<CaptureSource>()> duplication;
        // GDI: always gives a source.
        std::function<std::unique_ptr<CaptureSource>()> fallback;
        // The pointer's hot spot; false where it cannot be had (a secure desktop).
        std::function<bool(POINT&)> pointer;
        // The refresh interval of the monitor at a point: the fall-back's pace.
        std::function<std::chrono::nanoseconds(POINT)> refreshInterval;
    };
    static Sources SystemSources();

    static constexpr std::chrono::seconds RetryInterval{2};
    // How often the thread asks where the pointer is while only GDI serves, which
    // cannot tell of a move.
    static constexpr std::chrono::milliseconds PointerPoll{1};
    // The longest the thread sleeps in a source that tells of changes: a move it
    // missed is seen then, and a screen that goes is let go of.
    static constexpr std::chrono::milliseconds LongestWait{100};

    explicit WindowsScreen(Sources sources = SystemSources());
    ~WindowsScreen() override;
    WindowsScreen(const WindowsScreen&) = delete;
    WindowsScreen& operator=(const WindowsScreen&) = delete;

    // Takes the newest sample for this tick; the reads after it answer from it.
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    std::uint64_t Snapshot(int x, int y, int width, int height) override;
    int Width() const override;
    int Height() const override;
    void KeepReady(int left, int top, int width, int height) override;

    // For tests and the benchmark: how many samples the capture thread has
    // published so far, and the name of the source of the newest ("duplication",
    // "gdi"; "" before the first).
    std::uint64_t Published() const;
    std::string SourceName() const;

    struct Sample;

  private:
    class Capture;
    std::unique_ptr<Capture> capture_;
    std::shared_ptr<const Sample> tick_;
};

} // namespace desktop
