// The desktop read through DXGI Desktop Duplication: one duplication per
// output, each made on the adapter that drives the output (on a laptop with two
// GPUs a duplication made on the other adapter's device is refused), waking the
// capture thread when the output under the pointer shows a new frame or the
// pointer moves over it.
#pragma once

#include "desktop/CaptureSource.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace desktop {

// One output attached to the desktop.
struct DuplicationOutput {
    RECT desktop{}; // DXGI_OUTPUT_DESC.DesktopCoordinates: the rotated, virtual-screen rectangle
    Microsoft::WRL::ComPtr<ID3D11Device> device; // made on the adapter that owns the output
};

// What a duplication source runs over: DXGI on Windows, a stand-in of the tests'
// own elsewhere. Used from the capture thread only; it outlives the sources
// opened over it.
class DuplicationSystem {
  public:
    virtual ~DuplicationSystem() = default;
    DuplicationSystem() = default;
    DuplicationSystem(const DuplicationSystem&) = delete;
    DuplicationSystem& operator=(const DuplicationSystem&) = delete;

    // The outputs attached to the desktop now. The indices below count in the
    // latest listing.
    virtual HRESULT ListOutputs(std::vector<DuplicationOutput>& outputs) = 0;

    // A new duplication of one output, on that output's device.
    virtual HRESULT Duplicate(std::size_t output,
                              Microsoft::WRL::ComPtr<IDXGIOutputDuplication>& duplication) = 0;

    // Where SDR white sits on the output, as a multiple of 80 nits; 1 where
    // the system says nothing (an SDR output).
    virtual float SdrWhiteLevel(std::size_t output) = 0;
};

// The system's own: every adapter's outputs, the display configuration's white
// levels. Adapters and devices are kept between listings while the factory says
// they are current, so that asking again after a refusal costs little.
std::unique_ptr<DuplicationSystem> MakeDxgiDuplicationSystem();

// A source over every output of the system, or null with why saying what
// refused: E_ACCESSDENIED (the secure desktop), DXGI_ERROR_UNSUPPORTED,
// DXGI_ERROR_NOT_CURRENTLY_AVAILABLE (too many duplications), E_NOTIMPL (Wine),
// DXGI_ERROR_NOT_FOUND (no output). A refusal holds on to nothing.
std::unique_ptr<CaptureSource> OpenDuplication(DuplicationSystem& system, HRESULT& why);

} // namespace desktop
