#include "session/SessionScreen.h"

#include "desktop/CaptureSource.h"
#include "desktop/Desktop.h"
#include "desktop/WindowsScreen.h"

#include "gdi/Pacing.h"

#include <algorithm>
#include <utility>

namespace session {

namespace {

// The benchmark's model of a composed desktop, where every read of the screen
// waits for the compositor: the fall-back, each of whose reads takes the cost
// given on top of its own.
class CostlyReads final : public desktop::CaptureSource {
  public:
    CostlyReads(std::unique_ptr<CaptureSource> inner, std::chrono::nanoseconds cost)
        : inner_(std::move(inner)), cost_(cost), timer_(NewHighResolutionTimer()) {}
    ~CostlyReads() override {
        if (timer_)
            CloseHandle(timer_);
    }

    Status Wait(POINT pointer, std::chrono::milliseconds timeout) override {
        return inner_->Wait(pointer, timeout);
    }
    bool SeesChanges() const override { return inner_->SeesChanges(); }
    const char* Name() const override { return inner_->Name(); }
    bool Read(const RECT& box, std::uint32_t* dst) override {
        const bool read = inner_->Read(box, dst);
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<long long>(1, cost_.count() / 100);
        if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer_, INFINITE);
        return read;
    }

  private:
    std::unique_ptr<CaptureSource> inner_;
    std::chrono::nanoseconds cost_;
    HANDLE timer_;
};

// On Windows the screen and the pointer are the system's own: nothing can fail
// to open. The screen reads the desktop on a thread of its own from here on.
class SystemScreen final : public SessionScreen {
  public:
    explicit SystemScreen(const ScreenOptions& options) : screen_(SourcesFor(options)) {
        desktop::SetScreen(&screen_);
        desktop::KeepReady(options.keepReadyLeft, options.keepReadyTop, options.keepReadyWidth,
                           options.keepReadyHeight);
    }
    ~SystemScreen() override { desktop::SetScreen(nullptr); }

  private:
    static desktop::WindowsScreen::Sources SourcesFor(const ScreenOptions& options) {
        desktop::WindowsScreen::Sources sources = desktop::WindowsScreen::SystemSources();
        if (options.modelledReadCost.count() > 0) {
            sources.duplication = nullptr;
            sources.fallback = [fallback = sources.fallback, cost = options.modelledReadCost] {
                return std::make_unique<CostlyReads>(fallback(), cost);
            };
        }
        return sources;
    }

    desktop::WindowsScreen screen_;
};

} // namespace

std::unique_ptr<SessionScreen> SessionScreen::Open(ScreenOptions options, std::string&) {
    return std::make_unique<SystemScreen>(options);
}

} // namespace session
