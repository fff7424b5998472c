/*
 * Answers questions about the pointer and the pixels near it from samples that a background thread
 * takes. Capture's thread reads a box around the pointer, through duplication or the fall-back,
 * and publishes it as a Sample under a lock. CursorPos picks the sample for a tick, and ReadRect
 * and Snapshot answer from that same one, so pointer, pixels and id belong together; CursorPos
 * must therefore come first. KeepReady sets the area to read, and a generation number ties a
 * sample to the area it was read for.
 */
#include "desktop/WindowsScreen.h"

#include "../PointerBox.h"
#include "DuplicationSource.h"
#include "GdiSource.h"
#include "desktop/CaptureSource.h"

#include "gdi/Pacing.h"
#include "gdi/SoftGdiDevice.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace desktop {

// Filled in by Capture::Read and const once published, so whoever holds a pointer to it reads it
// without the lock.
struct WindowsScreen::Sample {
    POINT pointer{};
    bool pointerKnown = false;
    RECT box{};
    int width = 0; // of the box
    bool readable = false;
    std::vector<std::uint32_t> pixels; // the box's, row after row
    // Carried over from the sample before when box and pixels are the same; 0 when the box could
    // not be read.
    std::uint64_t id = 0;
    const char* source = "";
    std::uint64_t area = 0; // which KeepReady's area it was read for
};

namespace {

using Clock = std::chrono::steady_clock;

bool SameBox(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Right and bottom are exclusive, and the sums are 64-bit so that they cannot overflow. In a box
// from 100 to 164, x 150 with width 14 fits and width 15 does not. An empty rectangle is never
// inside.
bool Inside(const RECT& box, int x, int y, int width, int height) {
    const long long right = static_cast<long long>(x) + width;
    const long long bottom = static_cast<long long>(y) + height;
    return width > 0 && height > 0 && x >= box.left && y >= box.top && right <= box.right &&
           bottom <= box.bottom;
}

std::chrono::nanoseconds IntervalOf(double hertz) {
    // Written as a negation so that NaN takes the default too. 60 Hz gives 16,666,666 ns.
    if (!(hertz >= 2))
        hertz = 60; // the monitor tells none
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / hertz));
}

// The monitor under the pointer changes seldom, and its rate more seldom still:
// asking the display configuration costs far more than asking which monitor.
class MonitorPace {
  public:
    std::chrono::nanoseconds At(POINT point) {
        HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
        const Clock::time_point now = Clock::now();
        // The first call gets here as well: the nearest monitor is never null, so it differs from
        // the initial monitor_.
        if (monitor != monitor_ || now - askedAt_ > std::chrono::seconds(5)) {
            monitor_ = monitor;
            askedAt_ = now;
            interval_ = IntervalOf(MonitorRefreshRate(monitor));
        }
        return interval_;
    }

  private:
    HMONITOR monitor_ = nullptr;
    Clock::time_point askedAt_{};
    std::chrono::nanoseconds interval_{};
};

} // namespace

class WindowsScreen::Capture {
  public:
    explicit Capture(Sources sources) : sources_(std::move(sources)) {
        // Started in the body and not in the initializer list, because Run uses members declared
        // after thread_, which must be constructed by then.
        thread_ = std::thread([this] { Run(); });
    }
    ~Capture() {
        // The loop tests the flag once a pass, so the join lasts until the read and wait in
        // progress are over.
        stopping_ = true;
        thread_.join();
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::shared_ptr<const Sample> Newest() {
        const std::lock_guard lock(lock_);
        return newest_;
    }
    std::uint64_t Published() const { return publishedCount_.load(); }

    void KeepReady(const ReadyArea& area) {
        // Area, generation and flag change under one lock, so the capture thread never pairs a new
        // area with an old generation. Nothing wakes the thread; it sees the flag on its next
        // pass.
        const std::lock_guard lock(lock_);
        area_ = area;
        ++areaGeneration_;
        areaChanged_ = true;
    }

    // The newest sample of the area kept ready now. The window's thread waits
    // only for the first sample, and for the first after the area changed
    // (once, at the start): the fall-back's read comes within a frame.
    std::shared_ptr<const Sample> Current() {
        std::unique_lock lock(lock_);
        // After two seconds without a match the newest sample is returned as it is: perhaps of an
        // earlier area, or null if there was none yet.
        published_.wait_for(lock, std::chrono::seconds(2),
                            [this] { return newest_ && newest_->area == areaGeneration_; });
        return newest_;
    }

  private:
    void Run();
    bool Read(CaptureSource& source, POINT pointer, bool known, bool keepOnFailure);
    void Publish(std::shared_ptr<Sample> sample);

    Sources sources_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> publishedCount_{0};

    std::mutex lock_;
    std::condition_variable published_;
    std::shared_ptr<const Sample> newest_; // under lock_
    ReadyArea area_;                       // under lock_
    std::uint64_t areaGeneration_ = 0;     // under lock_
    bool areaChanged_ = false;             // under lock_

    // The capture thread's own.
    std::vector<std::uint32_t> pixels_;
};

void WindowsScreen::Capture::Run() {
    // The fall-back serves first: it reads at once, while duplication has a
    // device to make first.
    std::unique_ptr<CaptureSource> source = sources_.fallback();
    bool duplicating = false;
    // Already reached on the first pass, so duplication is tried right after the fall-back's first
    // read.
    Clock::time_point retryAt = Clock::now();
    POINT last{};
    bool lastKnown = false;
    bool first = true;
    bool changed = false;
    bool sourceHasRead = false;
    Clock::time_point lastRead{};
    std::chrono::nanoseconds pace{};
    Clock::time_point paceAskedAt{};
    const auto fallBack = [&] {
        source = sources_.fallback();
        duplicating = false;
        retryAt = Clock::now() + RetryInterval;
    };
    while (!stopping_) {
        POINT pointer = last;
        // A failed call leaves the pointer where it was last seen; the change in known still
        // counts as a move, so that a sample saying so is published.
        const bool known = sources_.pointer(pointer);
        if (!known)
            pointer = last;
        const bool moved = pointer.x != last.x || pointer.y != last.y || known != lastKnown;
        bool areaChanged = false;
        {
            // The flag is taken before Read copies the area. If KeepReady comes in between, Read
            // has the new area already and the flag causes one more read; a change is not lost.
            const std::lock_guard lock(lock_);
            std::swap(areaChanged, areaChanged_);
        }
        const Clock::time_point now = Clock::now();
        // Which monitor the pointer is on is asked again only after it moved.
        if (first || moved || now - paceAskedAt >= std::chrono::seconds(1)) {
            pace = sources_.refreshInterval(pointer);
            paceAskedAt = now;
        }
        // At 60 Hz a source that cannot see changes is read again about 16.7 ms after the last
        // read began, even with the pointer at rest.
        const bool due = !source->SeesChanges() && now - lastRead >= pace;
        if (first || moved || changed || due || areaChanged) {
            // A duplication just made may have no picture yet: until it has read
            // once, the last sample of the source before stays.
            sourceHasRead = Read(*source, pointer, known, duplicating && !sourceHasRead) || sourceHasRead;
            // The time from before the read, so that the read's own length does not add to the
            // pace.
            lastRead = now;
        }
        last = pointer;
        lastKnown = known;
        first = false;
        changed = false;

        if (!duplicating && sources_.duplication && now >= retryAt) {
            // Set before the attempt, so that a refusal too is followed by a full RetryInterval on
            // the fall-back.
            retryAt = now + RetryInterval;
            if (auto duplication = sources_.duplication()) {
                source = std::move(duplication);
                duplicating = true;
                sourceHasRead = false;
                changed = true;
                // Skips the wait: with changed set, the new source is read at once.
                continue;
            }
        }

        // A source that sees changes can be left waiting longer; for the other, the timeout bounds
        // how late the pointer and the pace are looked at again.
        const std::chrono::milliseconds timeout = source->SeesChanges() ? LongestWait : PointerPoll;
        switch (source->Wait(pointer, timeout)) {
        case CaptureSource::Status::Changed:
            changed = true;
            break;
        case CaptureSource::Status::Quiet:
            break;
        case CaptureSource::Status::Lost:
            // Made again at once; where it cannot be, the fall-back serves.
            source.reset();
            // The old source is gone by now, so two duplications never exist side by side. A
            // fall-back that is lost leaves source null here and is made anew below.
            if (duplicating && sources_.duplication)
                source = sources_.duplication();
            if (!source)
                fallBack();
            sourceHasRead = false;
            changed = true;
            break;
        case CaptureSource::Status::Unavailable:
            source.reset();
            // Unlike a loss, this does not ask for duplication again at once, but after
            // RetryInterval.
            fallBack();
            sourceHasRead = false;
            changed = true;
            break;
        }
    }
}

// Whether the source read the box. A failed read is published, unless
// keepOnFailure, as a sample of nothing.
bool WindowsScreen::Capture::Read(CaptureSource& source, POINT pointer, bool known, bool keepOnFailure) {
    ReadyArea area;
    std::uint64_t generation = 0;
    {
        // Copied out so that the lock is not held during the screen read, which would block the
        // window's thread.
        const std::lock_guard lock(lock_);
        area = area_;
        generation = areaGeneration_;
    }
    const PointerBox around(pointer, area);
    const RECT box = around.Rect();
    const std::size_t cells =
        static_cast<std::size_t>(around.width) * static_cast<std::size_t>(around.height);
    // Reuses the member's storage from read to read and clears what the last one left.
    pixels_.assign(cells, 0);
    const bool readable = source.Read(box, pixels_.data());
    if (!readable && keepOnFailure)
        return false;

    // Publish is called on this thread alone, so the newest sample cannot change during the
    // comparison.
    const std::shared_ptr<const Sample> before = Newest();
    // Two unreadable samples of one box count as the same, their pixels being meaningless.
    const bool samePixels = before && before->readable == readable && SameBox(before->box, box) &&
                            (!readable || before->pixels == pixels_);
    if (samePixels && before->pointer.x == pointer.x && before->pointer.y == pointer.y &&
        before->pointerKnown == known && before->source == source.Name() && before->area == generation)
        return readable; // nothing new to show
    auto sample = std::make_shared<Sample>();
    sample->pointer = pointer;
    sample->pointerKnown = known;
    sample->box = box;
    sample->width = around.width;
    sample->readable = readable;
    sample->source = source.Name();
    sample->area = generation;
    if (readable) {
        sample->pixels = pixels_;
        // Keeping the id when just the pointer, source or area differs lets users of Snapshot see
        // that the pixels did not change.
        sample->id = samePixels ? before->id : softgdi::NewSnapshotId();
    }
    Publish(std::move(sample));
    return readable;
}

void WindowsScreen::Capture::Publish(std::shared_ptr<Sample> sample) {
    {
        // The pointer is swapped under the lock that Current's condition is tested under, so a
        // waiting thread cannot miss the notification.
        const std::lock_guard lock(lock_);
        newest_ = std::move(sample);
    }
    ++publishedCount_;
    published_.notify_all();
}

WindowsScreen::Sources WindowsScreen::SystemSources() {
    Sources sources;
    // DXGI is made on the capture thread, when first asked: the program's start
    // does not wait for the devices.
    sources.duplication = [dxgi = std::shared_ptr<DuplicationSystem>()]() mutable {
        if (!dxgi)
            dxgi = MakeDxgiDuplicationSystem();
        // The reason for a refusal is not used; Run needs just the null result to stay on the
        // fall-back.
        HRESULT refused = S_OK;
        return OpenDuplication(*dxgi, refused);
    };
    sources.fallback = [] { return std::make_unique<GdiSource>(); };
    sources.pointer = [](POINT& point) { return ::GetCursorPos(&point) != FALSE; };
    // Shared, so that copies of the function use one cache.
    sources.refreshInterval = [pace = std::make_shared<MonitorPace>()](POINT point) {
        return pace->At(point);
    };
    return sources;
}

WindowsScreen::WindowsScreen(Sources sources) : capture_(std::make_unique<Capture>(std::move(sources))) {}

// Defaulted here, where Capture is a complete type. Destroying capture_ stops and joins the
// thread.
WindowsScreen::~WindowsScreen() = default;

bool WindowsScreen::CursorPos(POINT& point) {
    // Replaced even when the call then returns false, so ReadRect and Snapshot follow this tick
    // and not the one before.
    tick_ = capture_->Current();
    if (!tick_ || !tick_->pointerKnown)
        return false;
    point = tick_->pointer;
    return true;
}

bool WindowsScreen::MoveCursor(int x, int y) {
    return ::SetCursorPos(x, y) != FALSE;
}

bool WindowsScreen::ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                             std::ptrdiff_t dstStride) {
    // Cleared first, so that a failed read leaves black and not old contents. dstStride counts
    // pixels, not bytes.
    for (int row = 0; row < height; ++row)
        std::fill(dst + row * dstStride, dst + row * dstStride + width, 0u);
    if (!tick_ || !tick_->readable || !Inside(tick_->box, x, y, width, height))
        return false;
    const int boxWidth = tick_->width;
    for (int row = 0; row < height; ++row) {
        // For a box at left 100, top 50, 64 wide, a read at x 110, y 53 starts at 3 * 64 + 10 =
        // 202.
        const std::uint32_t* from = tick_->pixels.data() +
                                    static_cast<std::ptrdiff_t>(y - tick_->box.top + row) * boxWidth +
                                    (x - tick_->box.left);
        std::copy(from, from + width, dst + row * dstStride);
    }
    return true;
}

std::uint64_t WindowsScreen::Snapshot(int x, int y, int width, int height) {
    // The id names the whole box, so different rectangles of one sample get the same id; a caller
    // has to tell them apart by position.
    return tick_ && tick_->readable && Inside(tick_->box, x, y, width, height) ? tick_->id : 0;
}

int WindowsScreen::Width() const {
    return GetSystemMetrics(SM_CXVIRTUALSCREEN);
}

int WindowsScreen::Height() const {
    return GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

void WindowsScreen::KeepReady(int left, int top, int width, int height) {
    capture_->KeepReady({left, top, width, height});
}

std::uint64_t WindowsScreen::Published() const {
    return capture_->Published();
}

std::string WindowsScreen::SourceName() const {
    // Reads the newest sample, not the tick's, so it works without CursorPos and leaves the tick
    // alone.
    const std::shared_ptr<const Sample> newest = capture_->Newest();
    return newest ? newest->source : "";
}

} // namespace desktop
