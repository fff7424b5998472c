// The capture thread's fall-back: the box read from the screen's device context
// with one BitBlt. GDI cannot tell when the screen changes, so the thread reads
// it at the display's pace; on a composed desktop each read waits for the
// compositor, about a frame, which only the capture thread sees.
#pragma once

#include "desktop/CaptureSource.h"

#include <vector>

namespace desktop {

class GdiSource final : public CaptureSource {
  public:
    GdiSource();
    ~GdiSource() override;

    Status Wait(POINT pointer, std::chrono::milliseconds timeout) override;
    bool Read(const RECT& box, std::uint32_t* dst) override;
    bool SeesChanges() const override { return false; }
    const char* Name() const override { return "gdi"; }

  private:
    bool Fit(int width, int height);
    const RECT& VirtualScreen(const RECT& around);

    HANDLE timer_ = nullptr;
    HDC screen_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    RECT virtualScreen_{};
    ULONGLONG virtualScreenAskedAt_ = 0;
    bool virtualScreenKnown_ = false;
};

} // namespace desktop
