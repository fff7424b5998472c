#include "DuplicationSource.h"

#include "ScRgb.h"

#include <dxgi1_5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace desktop {

namespace {

using Microsoft::WRL::ComPtr;

bool IsFp16(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R16G16B16A16_FLOAT;
}

bool IsBgra8(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ||
           format == DXGI_FORMAT_B8G8R8X8_UNORM;
}

bool MeansLost(HRESULT result) {
    return result == DXGI_ERROR_ACCESS_LOST || result == DXGI_ERROR_DEVICE_REMOVED ||
           result == DXGI_ERROR_DEVICE_RESET || result == DXGI_ERROR_DEVICE_HUNG;
}

CaptureSource::Status StatusOf(HRESULT result) {
    if (SUCCEEDED(result))
        return CaptureSource::Status::Changed;
    if (result == DXGI_ERROR_WAIT_TIMEOUT)
        return CaptureSource::Status::Quiet;
    return MeansLost(result) ? CaptureSource::Status::Lost : CaptureSource::Status::Unavailable;
}

// A white level the conversion can divide by, whatever the system said.
float UsableWhite(float level) {
    return std::isfinite(level) && level > 0.0f ? level : 1.0f;
}

RECT Intersection(const RECT& a, const RECT& b) {
    RECT both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (both.left >= both.right || both.top >= both.bottom)
        return {};
    return both;
}

bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

struct Output {
    RECT desktop{};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGIOutputDuplication> duplication;
    DXGI_OUTDUPL_DESC desc{};
    bool holdsFrame = false;
    // Our own copy of the newest desktop image. The frame itself may be read
    // only while it is held, and it is given back before every wait; an output
    // whose wait then times out has not changed, and the copy still shows it.
    // It costs a copy on the GPU per new image; nothing crosses to the CPU.
    ComPtr<ID3D11Texture2D> image;
    // Where Read copies the box's part to, to map it: a few hundred bytes
    // crossing to the CPU rather than a frame.
    ComPtr<ID3D11Texture2D> staging;
    UINT stagingSide = 0;
    float sdrWhite = 1.0f;
    ULONGLONG whiteAskedAt = 0;
};

class DuplicationSource final : public CaptureSource {
  public:
    DuplicationSource(DuplicationSystem& system, std::vector<Output> outputs)
        : system_(system), outputs_(std::move(outputs)) {}

    ~DuplicationSource() override {
        for (Output& output : outputs_)
            if (output.holdsFrame)
                output.duplication->ReleaseFrame();
    }

    Status Wait(POINT pointer, std::chrono::milliseconds timeout) override {
        if (lost_)
            return Status::Lost;
        const int under = OutputAt(pointer);
        if (under < 0) {
            // Between outputs of different sizes nothing shows, and nothing can
            // wake us there.
            Sleep(static_cast<DWORD>(timeout.count()));
            return Status::Changed;
        }
        // The outputs the box reaches beside the pointer's are only asked for
        // what they have now; the wait is on the one the user looks at.
        const RECT box{pointer.x - boxWidth_ / 2, pointer.y - boxHeight_ / 2,
                       pointer.x - boxWidth_ / 2 + boxWidth_, pointer.y - boxHeight_ / 2 + boxHeight_};
        bool changed = false;
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (static_cast<int>(i) == under || IsEmpty(Intersection(box, outputs_[i].desktop)))
                continue;
            const Status status = Acquire(outputs_[i], 0);
            if (status == Status::Lost || status == Status::Unavailable)
                return status;
            changed = changed || status == Status::Changed;
        }
        const Status status = Acquire(outputs_[under], changed ? 0 : static_cast<UINT>(timeout.count()));
        if (status == Status::Quiet && changed)
            return Status::Changed;
        return status;
    }

    bool Read(const RECT& box, std::uint32_t* dst) override {
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        if (lost_ || width <= 0 || height <= 0)
            return false;
        boxWidth_ = width;
        boxHeight_ = height;
        std::fill(dst, dst + static_cast<std::size_t>(width) * height, 0u);
        for (Output& output : outputs_) {
            const RECT part = Intersection(box, output.desktop);
            if (IsEmpty(part))
                continue;
            if (!output.image) {
                // Not asked for anything yet (the box has just reached it).
                const Status status = Acquire(output, 0);
                if (status == Status::Lost)
                    return false;
            }
            if (!output.image || !ReadPart(output, part, box, dst))
                return false;
        }
        return true;
    }

    const char* Name() const override { return "duplication"; }

  private:
    int OutputAt(POINT pointer) const {
        for (std::size_t i = 0; i < outputs_.size(); ++i)
            if (PtInRect(&outputs_[i].desktop, pointer))
                return static_cast<int>(i);
        return -1;
    }

    // Gives back the frame held and takes the next one, keeping our copy of the
    // image when it is new.
    Status Acquire(Output& output, UINT timeout) {
        if (output.holdsFrame) {
            output.holdsFrame = false;
            const HRESULT released = output.duplication->ReleaseFrame();
            if (FAILED(released))
                return Failed(released);
        }
        DXGI_OUTDUPL_FRAME_INFO info{};
        ComPtr<IDXGIResource> resource;
        const HRESULT acquired = output.duplication->AcquireNextFrame(timeout, &info, &resource);
        if (FAILED(acquired))
            return Failed(acquired);
        output.holdsFrame = true;
        // A frame that only moved the pointer has no new image; the first one
        // has one whatever it says.
        if (resource && (info.LastPresentTime.QuadPart != 0 || !output.image)) {
            ComPtr<ID3D11Texture2D> frame;
            if (FAILED(resource.As(&frame)) || !KeepImage(output, frame.Get()))
                return Status::Unavailable;
        }
        return Status::Changed;
    }

    Status Failed(HRESULT result) {
        const Status status = StatusOf(result);
        if (status == Status::Lost)
            lost_ = true;
        return status;
    }

    static bool KeepImage(Output& output, ID3D11Texture2D* frame) {
        D3D11_TEXTURE2D_DESC desc{};
        frame->GetDesc(&desc);
        D3D11_TEXTURE2D_DESC kept{};
        if (output.image)
            output.image->GetDesc(&kept);
        if (!output.image || kept.Width != desc.Width || kept.Height != desc.Height ||
            kept.Format != desc.Format) {
            output.image.Reset();
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.SampleDesc = {1, 0};
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = 0;
            desc.MiscFlags = 0;
            if (FAILED(output.device->CreateTexture2D(&desc, nullptr, &output.image)))
                return false;
        }
        output.context->CopyResource(output.image.Get(), frame);
        return true;
    }

    // part (on the output, in desktop coordinates) from our copy of its image
    // into its cells of dst.
    bool ReadPart(Output& output, const RECT& part, const RECT& box, std::uint32_t* dst) {
        D3D11_TEXTURE2D_DESC image{};
        output.image->GetDesc(&image);
        const DXGI_MODE_ROTATION rotation = output.desc.Rotation;
        // The part in the image, which is the output's unrotated picture: the
        // desktop shows it turned clockwise by the rotation.
        const LONG outputWidth = output.desktop.right - output.desktop.left;
        const LONG outputHeight = output.desktop.bottom - output.desktop.top;
        const LONG x0 = part.left - output.desktop.left, x1 = part.right - output.desktop.left;
        const LONG y0 = part.top - output.desktop.top, y1 = part.bottom - output.desktop.top;
        RECT source{x0, y0, x1, y1};
        switch (rotation) {
        case DXGI_MODE_ROTATION_ROTATE90:
            source = {y0, outputWidth - x1, y1, outputWidth - x0};
            break;
        case DXGI_MODE_ROTATION_ROTATE180:
            source = {outputWidth - x1, outputHeight - y1, outputWidth - x0, outputHeight - y0};
            break;
        case DXGI_MODE_ROTATION_ROTATE270:
            source = {outputHeight - y1, x0, outputHeight - y0, x1};
            break;
        default:
            break;
        }
        if (source.left < 0 || source.top < 0 || static_cast<UINT>(source.right) > image.Width ||
            static_cast<UINT>(source.bottom) > image.Height)
            return false; // the image and the output's rectangle disagree: a mode change on its way
        const UINT side = static_cast<UINT>(std::max(source.right - source.left, source.bottom - source.top));
        if (!EnsureStaging(output, image.Format, side))
            return false;
        const D3D11_BOX from{static_cast<UINT>(source.left),  static_cast<UINT>(source.top),    0,
                             static_cast<UINT>(source.right), static_cast<UINT>(source.bottom), 1};
        output.context->CopySubresourceRegion(output.staging.Get(), 0, 0, 0, 0, output.image.Get(), 0, &from);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        const HRESULT mappedResult = output.context->Map(output.staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
        if (FAILED(mappedResult)) {
            Failed(mappedResult);
            return false;
        }
        const float white = IsFp16(image.Format) ? WhiteOf(output) : 1.0f;
        const auto* bytes = static_cast<const unsigned char*>(mapped.pData);
        const LONG width = x1 - x0, height = y1 - y0;
        const LONG boxWidth = box.right - box.left;
        for (LONG v = 0; v < height; ++v) {
            for (LONG u = 0; u < width; ++u) {
                // (u, v) in the part is (su, sv) in the copy.
                LONG su = u, sv = v;
                switch (rotation) {
                case DXGI_MODE_ROTATION_ROTATE90:
                    su = v, sv = width - 1 - u;
                    break;
                case DXGI_MODE_ROTATION_ROTATE180:
                    su = width - 1 - u, sv = height - 1 - v;
                    break;
                case DXGI_MODE_ROTATION_ROTATE270:
                    su = height - 1 - v, sv = u;
                    break;
                default:
                    break;
                }
                const unsigned char* row = bytes + static_cast<std::size_t>(sv) * mapped.RowPitch;
                std::uint32_t value;
                if (IsFp16(image.Format)) {
                    std::uint16_t rgba[4];
                    std::memcpy(rgba, row + static_cast<std::size_t>(su) * 8, sizeof rgba);
                    value = ScRgbPixelToRgb(rgba, white);
                } else {
                    std::memcpy(&value, row + static_cast<std::size_t>(su) * 4, sizeof value);
                    value &= 0x00FFFFFFu;
                }
                const LONG cellX = part.left - box.left + u, cellY = part.top - box.top + v;
                dst[static_cast<std::size_t>(cellY) * boxWidth + cellX] = value;
            }
        }
        output.context->Unmap(output.staging.Get(), 0);
        return true;
    }

    static bool EnsureStaging(Output& output, DXGI_FORMAT format, UINT side) {
        if (output.staging && output.stagingSide >= side) {
            D3D11_TEXTURE2D_DESC desc{};
            output.staging->GetDesc(&desc);
            if (desc.Format == format)
                return true;
        }
        output.staging.Reset();
        // Square, so that a part turned sideways fits the same one.
        const D3D11_TEXTURE2D_DESC desc{
            side, side, 1, 1, format, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        if (FAILED(output.device->CreateTexture2D(&desc, nullptr, &output.staging)))
            return false;
        output.stagingSide = side;
        return true;
    }

    // The user may move the SDR brightness slider while we run; a second late
    // is soon enough, and asking the display configuration every read is not
    // free.
    float WhiteOf(Output& output) {
        const ULONGLONG now = GetTickCount64();
        if (now - output.whiteAskedAt >= 1000) {
            output.sdrWhite =
                UsableWhite(system_.SdrWhiteLevel(static_cast<std::size_t>(&output - outputs_.data())));
            output.whiteAskedAt = now;
        }
        return output.sdrWhite;
    }

    DuplicationSystem& system_;
    std::vector<Output> outputs_;
    // The box of the latest read; a wait looks for changes in one that size
    // around the pointer.
    int boxWidth_ = 1;
    int boxHeight_ = 1;
    bool lost_ = false;
};

// DXGI's adapters and outputs, with one device per adapter that drives an
// output.
class DxgiDuplicationSystem final : public DuplicationSystem {
  public:
    HRESULT ListOutputs(std::vector<DuplicationOutput>& outputs) override {
        if (!IsCurrent()) {
            const HRESULT found = Enumerate();
            if (FAILED(found)) {
                Forget();
                return found;
            }
        }
        outputs.clear();
        for (const Listed& listed : listed_)
            outputs.push_back({listed.desktop, listed.device});
        return S_OK;
    }

    HRESULT Duplicate(std::size_t output, ComPtr<IDXGIOutputDuplication>& duplication) override {
        if (output >= listed_.size())
            return E_INVALIDARG;
        const Listed& listed = listed_[output];
        // The FP16 image where the desktop is HDR, rather than one the system
        // tone-maps for us; and plain BGRA where it is not.
        ComPtr<IDXGIOutput5> output5;
        if (SUCCEEDED(listed.output.As(&output5))) {
            const DXGI_FORMAT formats[] = {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_B8G8R8A8_UNORM};
            if (SUCCEEDED(output5->DuplicateOutput1(listed.device.Get(), 0, 2, formats, &duplication)))
                return S_OK;
        }
        ComPtr<IDXGIOutput1> output1;
        const HRESULT has1 = listed.output.As(&output1);
        if (FAILED(has1))
            return has1;
        return output1->DuplicateOutput(listed.device.Get(), &duplication);
    }

    float SdrWhiteLevel(std::size_t output) override {
        if (output >= listed_.size())
            return 1.0f;
        std::vector<DISPLAYCONFIG_PATH_INFO> paths;
        std::vector<DISPLAYCONFIG_MODE_INFO> modes;
        LONG asked = ERROR_INSUFFICIENT_BUFFER;
        for (int attempt = 0; attempt < 3 && asked == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
            UINT32 pathCount = 0, modeCount = 0;
            if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS)
                return 1.0f;
            paths.resize(pathCount);
            modes.resize(modeCount);
            asked = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount,
                                       modes.data(), nullptr);
            paths.resize(pathCount);
        }
        if (asked != ERROR_SUCCESS)
            return 1.0f;
        for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
            DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
            source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source,
                             path.sourceInfo.adapterId, path.sourceInfo.id};
            if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS ||
                std::wcscmp(source.viewGdiDeviceName, listed_[output].deviceName) != 0)
                continue;
            DISPLAYCONFIG_SDR_WHITE_LEVEL white{};
            white.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL, sizeof white,
                            path.targetInfo.adapterId, path.targetInfo.id};
            if (DisplayConfigGetDeviceInfo(&white.header) != ERROR_SUCCESS)
                return 1.0f;
            return static_cast<float>(white.SDRWhiteLevel) / 1000.0f;
        }
        return 1.0f;
    }

  private:
    struct Listed {
        RECT desktop{};
        WCHAR deviceName[32]{};
        ComPtr<IDXGIOutput> output;
        ComPtr<ID3D11Device> device;
    };

    // A new adapter or output (a monitor plugged in, a GPU switched) makes the
    // factory stale; a removed device (a driver update) makes ours useless.
    bool IsCurrent() const {
        if (!factory_ || !factory_->IsCurrent())
            return false;
        return std::all_of(listed_.begin(), listed_.end(),
                           [](const Listed& l) { return l.device->GetDeviceRemovedReason() == S_OK; });
    }

    HRESULT Enumerate() {
        Forget();
        HRESULT made = CreateDXGIFactory1(IID_PPV_ARGS(&factory_));
        if (FAILED(made))
            return made;
        ComPtr<IDXGIAdapter1> adapter;
        for (UINT a = 0; factory_->EnumAdapters1(a, &adapter) != DXGI_ERROR_NOT_FOUND; ++a) {
            ComPtr<ID3D11Device> device;
            ComPtr<IDXGIOutput> output;
            for (UINT o = 0; adapter->EnumOutputs(o, &output) != DXGI_ERROR_NOT_FOUND; ++o) {
                DXGI_OUTPUT_DESC desc{};
                if (FAILED(output->GetDesc(&desc)) || !desc.AttachedToDesktop)
                    continue;
                if (!device) {
                    made = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                             D3D11_SDK_VERSION, &device, nullptr, nullptr);
                    if (FAILED(made))
                        return made;
                }
                Listed listed;
                listed.desktop = desc.DesktopCoordinates;
                std::memcpy(listed.deviceName, desc.DeviceName, sizeof listed.deviceName);
                listed.output = output;
                listed.device = device;
                listed_.push_back(std::move(listed));
            }
        }
        return S_OK;
    }

    void Forget() {
        listed_.clear();
        factory_.Reset();
    }

    ComPtr<IDXGIFactory1> factory_;
    std::vector<Listed> listed_;
};

} // namespace

std::unique_ptr<DuplicationSystem> MakeDxgiDuplicationSystem() {
    return std::make_unique<DxgiDuplicationSystem>();
}

std::unique_ptr<CaptureSource> OpenDuplication(DuplicationSystem& system, HRESULT& why) {
    std::vector<DuplicationOutput> listed;
    why = system.ListOutputs(listed);
    if (FAILED(why))
        return nullptr;
    if (listed.empty()) {
        why = DXGI_ERROR_NOT_FOUND;
        return nullptr;
    }
    std::vector<Output> outputs(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        Output& output = outputs[i];
        output.desktop = listed[i].desktop;
        output.device = listed[i].device;
        output.device->GetImmediateContext(&output.context);
        why = system.Duplicate(i, output.duplication);
        if (FAILED(why))
            return nullptr;
        output.duplication->GetDesc(&output.desc);
        if (!IsBgra8(output.desc.ModeDesc.Format) && !IsFp16(output.desc.ModeDesc.Format)) {
            why = DXGI_ERROR_UNSUPPORTED;
            return nullptr;
        }
        if (IsFp16(output.desc.ModeDesc.Format)) {
            output.sdrWhite = UsableWhite(system.SdrWhiteLevel(i));
            output.whiteAskedAt = GetTickCount64();
        }
    }
    why = S_OK;
    return std::make_unique<DuplicationSource>(system, std::move(outputs));
}

} // namespace desktop
