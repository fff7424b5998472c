// The Desktop Duplication source over duplications of the test's own: real D3D11
// textures on the system's device (Wine's runs them) handed out as desktop
// frames, the way DXGI hands them out, with its rules on holding a frame kept.
// What Read gives is checked against the pictures put on each output.
#include "windows/DuplicationSource.h"
#include "HalfFloat.h"

#include "desktop/Desktop.h"
#include "desktop/WindowsScreen.h"
#include "gdi/SoftGdiDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using desktop::CaptureSource;
using Microsoft::WRL::ComPtr;
using Status = CaptureSource::Status;

constexpr std::chrono::milliseconds Timeout{40};
constexpr std::uint32_t Scribble = 0xFF00FF; // what the system writes into a frame given back

// A picture whose neighbouring pixels all differ; seed tells pictures apart.
std::uint32_t PatternAt(int x, int y, int seed) {
    return static_cast<std::uint32_t>(((x * 37 + y * 11 + seed * 101) & 0xFF) << 16 |
                                      ((x * 5 + y * 53 + seed * 17) & 0xFF) << 8 |
                                      ((x * 91 + y * 7 + seed) & 0xFF));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0x00RRGGBB, row after row

    static Picture Pattern(int width, int height, int seed) {
        Picture p{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.rgb.push_back(PatternAt(x, y, seed));
        return p;
    }
};

ComPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                                    const void* pixels, UINT pitch) {
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{pixels, pitch, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&desc, pixels ? &data : nullptr, &texture), S_OK);
    return texture;
}

ComPtr<ID3D11Texture2D> Bgra(ID3D11Device* device, const Picture& picture) {
    std::vector<std::uint32_t> bgra;
    for (const std::uint32_t rgb : picture.rgb)
        bgra.push_back(0xFF000000u | rgb);
    return MakeTexture(device, static_cast<UINT>(picture.width), static_cast<UINT>(picture.height),
                       DXGI_FORMAT_B8G8R8A8_UNORM, bgra.data(), static_cast<UINT>(picture.width * 4));
}

// An output's duplication as DXGI gives it: each AcquireNextFrame takes the
// next step of a script (a new image, a pointer move, or an error); with the
// script done, it times out. A frame given back is scribbled over, as the
// system goes on writing desktop updates into a surface nobody holds; it shows
// the current desktop again once acquired.
class TestDuplication final : public IDXGIOutputDuplication {
  public:
    struct Step {
        ComPtr<ID3D11Texture2D> image; // a new desktop image; none: the pointer moved
        HRESULT answer = S_OK;
    };

    TestDuplication(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY)
        : device_(device) {
        device->GetImmediateContext(&context_);
        desc_.ModeDesc.Width = width;
        desc_.ModeDesc.Height = height;
        desc_.ModeDesc.Format = format;
        desc_.Rotation = rotation;
        surface_ = MakeTexture(device, width, height, format, nullptr, 0);
    }

    // The screen's capture thread acquires while the test adds to the script.
    void NewImage(ComPtr<ID3D11Texture2D> image) {
        const std::lock_guard hold(lock_);
        script.push_back({std::move(image), S_OK});
    }
    void PointerMoved() {
        const std::lock_guard hold(lock_);
        script.push_back({});
    }
    void Answer(HRESULT answer) {
        const std::lock_guard hold(lock_);
        script.push_back({nullptr, answer});
    }

    std::deque<Step> script;
    std::vector<UINT> timeouts; // of every AcquireNextFrame
    bool brokeRules = false;    // acquired while holding, or gave back what it did not hold
    ULONG References() {
        AddRef();
        return Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDXGIObject) ||
            id == __uuidof(IDXGIOutputDuplication)) {
            *object = static_cast<IDXGIOutputDuplication*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        *parent = nullptr;
        return E_NOINTERFACE;
    }

    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* desc) override { *desc = desc_; }

    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override {
        const std::lock_guard hold(lock_);
        timeouts.push_back(timeout);
        *info = {};
        *resource = nullptr;
        if (holding_) {
            brokeRules = true;
            return DXGI_ERROR_INVALID_CALL;
        }
        if (script.empty())
            return DXGI_ERROR_WAIT_TIMEOUT;
        const Step step = script.front();
        script.pop_front();
        if (FAILED(step.answer))
            return step.answer;
        ++clock_;
        if (step.image) {
            desktop_ = step.image;
            info->LastPresentTime.QuadPart = clock_;
            info->AccumulatedFrames = 1;
        }
        info->LastMouseUpdateTime.QuadPart = clock_;
        info->PointerPosition.Visible = TRUE;
        if (desktop_)
            context_->CopyResource(surface_.Get(), desktop_.Get());
        holding_ = true;
        return surface_->QueryInterface(__uuidof(IDXGIResource), reinterpret_cast<void**>(resource));
    }

    HRESULT STDMETHODCALLTYPE GetFrameDirtyRects(UINT, RECT*, UINT* required) override {
        *required = 0;
        return holding_ ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT*, UINT* required) override {
        *required = 0;
        return holding_ ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE GetFramePointerShape(UINT, void*, UINT* required,
                                                   DXGI_OUTDUPL_POINTER_SHAPE_INFO*) override {
        *required = 0;
        return holding_ ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE MapDesktopSurface(DXGI_MAPPED_RECT*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE UnMapDesktopSurface() override { return DXGI_ERROR_INVALID_CALL; }

    HRESULT STDMETHODCALLTYPE ReleaseFrame() override {
        if (!holding_) {
            brokeRules = true;
            return DXGI_ERROR_INVALID_CALL;
        }
        holding_ = false;
        D3D11_TEXTURE2D_DESC desc{};
        surface_->GetDesc(&desc);
        const UINT bytes = desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 8 : 4;
        std::vector<std::uint32_t> scribble(desc.Width * desc.Height * bytes / 4, 0xFF000000u | Scribble);
        context_->UpdateSubresource(surface_.Get(), 0, nullptr, scribble.data(), desc.Width * bytes, 0);
        return S_OK;
    }

  private:
    ~TestDuplication() = default;

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    DXGI_OUTDUPL_DESC desc_{};
    ComPtr<ID3D11Texture2D> surface_;
    ComPtr<ID3D11Texture2D> desktop_;
    bool holding_ = false;
    LONGLONG clock_ = 0;
    std::atomic<ULONG> references_{1};
    std::mutex lock_;
};

// Outputs as the test places them, each handing out the duplication the test
// put there (or refusing with an error of the test's choice).
class TestSystem final : public desktop::DuplicationSystem {
  public:
    struct Placed {
        RECT desktop;
        ComPtr<TestDuplication> next;
        HRESULT refusal = S_OK;
        float sdrWhite = 1.0f;
    };
    std::vector<Placed> outputs;
    ComPtr<ID3D11Device> device;

    HRESULT ListOutputs(std::vector<desktop::DuplicationOutput>& listed) override {
        listed.clear();
        for (const Placed& p : outputs)
            listed.push_back({p.desktop, device});
        return S_OK;
    }
    HRESULT Duplicate(std::size_t output, ComPtr<IDXGIOutputDuplication>& duplication) override {
        if (FAILED(outputs[output].refusal))
            return outputs[output].refusal;
        duplication = outputs[output].next;
        return S_OK;
    }
    float SdrWhiteLevel(std::size_t output) override { return outputs[output].sdrWhite; }
};

class DuplicationSourceTest : public testing::Test {
  protected:
    void SetUp() override {
        D3D_FEATURE_LEVEL level{};
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                    D3D11_SDK_VERSION, &system_.device, &level, nullptr),
                  S_OK);
        ASSERT_GE(level, D3D_FEATURE_LEVEL_10_0);
    }

    ID3D11Device* Device() { return system_.device.Get(); }

    // MinGW's ComPtr::Attach adds a reference, unlike Microsoft's; this takes
    // over the one the object is born with.
    ComPtr<TestDuplication> NewDuplication(UINT width, UINT height, DXGI_FORMAT format,
                                           DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY) {
        ComPtr<TestDuplication> duplication;
        *duplication.GetAddressOf() = new TestDuplication(Device(), width, height, format, rotation);
        return duplication;
    }

    // An output at desktop with a BGRA duplication of its own.
    TestDuplication& AddOutput(RECT desktop, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM,
                               DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY) {
        const bool sideways =
            rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
        const auto width = static_cast<UINT>(desktop.right - desktop.left);
        const auto height = static_cast<UINT>(desktop.bottom - desktop.top);
        ComPtr<TestDuplication> duplication =
            NewDuplication(sideways ? height : width, sideways ? width : height, format, rotation);
        system_.outputs.push_back({desktop, duplication});
        return *duplication.Get();
    }

    std::unique_ptr<CaptureSource> Open() {
        HRESULT why = E_FAIL;
        auto source = desktop::OpenDuplication(system_, why);
        EXPECT_EQ(why, S_OK);
        EXPECT_NE(source, nullptr);
        return source;
    }

    static std::vector<std::uint32_t> Read(CaptureSource& source, RECT box) {
        std::vector<std::uint32_t> cells(
            static_cast<std::size_t>((box.right - box.left) * (box.bottom - box.top)), 0xDEADBEEF);
        EXPECT_TRUE(source.Read(box, cells.data()));
        return cells;
    }

    // box as the outputs show it: picture i at output i's place, black elsewhere.
    std::vector<std::uint32_t> Expected(RECT box, const std::vector<const Picture*>& pictures) const {
        std::vector<std::uint32_t> cells;
        for (LONG y = box.top; y < box.bottom; ++y) {
            for (LONG x = box.left; x < box.right; ++x) {
                std::uint32_t cell = 0;
                for (std::size_t i = 0; i < pictures.size(); ++i) {
                    const RECT& r = system_.outputs[i].desktop;
                    if (pictures[i] && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                        cell = pictures[i]->rgb[static_cast<std::size_t>((y - r.top) * pictures[i]->width +
                                                                         (x - r.left))];
                }
                cells.push_back(cell);
            }
        }
        return cells;
    }

    static RECT BoxAround(POINT p) { return {p.x - 9, p.y - 6, p.x + 10, p.y + 7}; }

    TestSystem system_;
};

// One output: the box off its top-left corner, then a still desktop, a pointer
// move over it and a new image. The frame is given back before each wait, so a
// read after a wait that timed out must not come from it.
TEST_F(DuplicationSourceTest, FramesPointerMovesAndTimeouts) {
    TestDuplication& duplication = AddOutput({0, 0, 40, 30});
    const Picture first = Picture::Pattern(40, 30, 1);
    const Picture second = Picture::Pattern(40, 30, 2);
    duplication.NewImage(Bgra(Device(), first));
    auto source = Open();
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->Name(), "duplication");

    const POINT corner{3, 2};
    ASSERT_EQ(source->Wait(corner, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, BoxAround(corner)), Expected(BoxAround(corner), {&first}));

    ASSERT_EQ(source->Wait(corner, Timeout), Status::Quiet);
    EXPECT_EQ(Read(*source, BoxAround(corner)), Expected(BoxAround(corner), {&first}));

    const POINT moved{30, 20};
    duplication.PointerMoved();
    ASSERT_EQ(source->Wait(moved, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, BoxAround(moved)), Expected(BoxAround(moved), {&first}));

    duplication.NewImage(Bgra(Device(), second));
    ASSERT_EQ(source->Wait(moved, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, BoxAround(moved)), Expected(BoxAround(moved), {&second}));
    ASSERT_EQ(source->Wait(moved, Timeout), Status::Quiet);
    EXPECT_EQ(Read(*source, BoxAround(moved)), Expected(BoxAround(moved), {&second}));

    EXPECT_FALSE(duplication.brokeRules);
    for (const UINT timeout : duplication.timeouts)
        EXPECT_EQ(timeout, Timeout.count());
    source.reset();
    EXPECT_EQ(duplication.References(), 1u) << "the source kept its duplication";
}

struct AnswerCase {
    const char* name;
    HRESULT answer;
    Status status;
};

// What each of AcquireNextFrame's answers tells the capture thread; once lost,
// the source stays lost.
TEST_F(DuplicationSourceTest, WaitSaysWhatTheDuplicationAnswered) {
    const AnswerCase cases[] = {
        {"timed out", DXGI_ERROR_WAIT_TIMEOUT, Status::Quiet},
        {"a desktop switch or mode change", DXGI_ERROR_ACCESS_LOST, Status::Lost},
        {"the device removed", DXGI_ERROR_DEVICE_REMOVED, Status::Lost},
        {"the device reset", DXGI_ERROR_DEVICE_RESET, Status::Lost},
        {"something unforeseen", E_UNEXPECTED, Status::Unavailable},
    };
    for (const AnswerCase& c : cases) {
        system_.outputs.clear();
        TestDuplication& duplication = AddOutput({0, 0, 20, 20});
        duplication.NewImage(Bgra(Device(), Picture::Pattern(20, 20, 1)));
        duplication.Answer(c.answer);
        auto source = Open();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->Wait({5, 5}, Timeout), Status::Changed) << c.name;
        EXPECT_EQ(source->Wait({5, 5}, Timeout), c.status) << c.name;
        if (c.status == Status::Lost) {
            EXPECT_EQ(source->Wait({5, 5}, Timeout), Status::Lost) << c.name;
            std::uint32_t cell = 0;
            EXPECT_FALSE(source->Read({5, 5, 6, 6}, &cell)) << c.name;
        }
        EXPECT_FALSE(duplication.brokeRules) << c.name;
    }
}

// A lost duplication: the source made again over a new one reads the desktop
// as it is now, and the old one is let go.
TEST_F(DuplicationSourceTest, LostThenMadeAgain) {
    TestDuplication& first = AddOutput({0, 0, 32, 24});
    const Picture before = Picture::Pattern(32, 24, 1);
    const Picture after = Picture::Pattern(32, 24, 2);
    first.NewImage(Bgra(Device(), before));
    first.Answer(DXGI_ERROR_ACCESS_LOST);
    auto source = Open();
    ASSERT_NE(source, nullptr);
    const POINT pointer{16, 12};
    ASSERT_EQ(source->Wait(pointer, Timeout), Status::Changed);
    ASSERT_EQ(source->Wait(pointer, Timeout), Status::Lost);

    ComPtr<TestDuplication> again = NewDuplication(32, 24, DXGI_FORMAT_B8G8R8A8_UNORM);
    again->NewImage(Bgra(Device(), after));
    ComPtr<TestDuplication> old = system_.outputs[0].next;
    system_.outputs[0].next = again;
    source = Open();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(old->References(), 1u);
    ASSERT_EQ(source->Wait(pointer, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, BoxAround(pointer)), Expected(BoxAround(pointer), {&after}));
}

// Two outputs side by side, the right one shorter: the box across their edge
// takes each part from its own output and is black below the short one. The
// wait is on the output under the pointer; the other only gives what it has.
TEST_F(DuplicationSourceTest, BoxAcrossTwoOutputs) {
    TestDuplication& left = AddOutput({0, 0, 32, 24});
    TestDuplication& right = AddOutput({32, 0, 48, 12});
    const Picture leftPicture = Picture::Pattern(32, 24, 1);
    const Picture rightPicture = Picture::Pattern(16, 12, 2);
    const Picture rightLater = Picture::Pattern(16, 12, 3);
    left.NewImage(Bgra(Device(), leftPicture));
    right.NewImage(Bgra(Device(), rightPicture));
    auto source = Open();
    ASSERT_NE(source, nullptr);

    const POINT nearEdge{29, 9};
    const RECT box = BoxAround(nearEdge);
    ASSERT_EQ(source->Wait(nearEdge, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, box), Expected(box, {&leftPicture, &rightPicture}));
    EXPECT_EQ(Read(*source, box), Expected(box, {&leftPicture, &rightPicture})) << "read again, nothing held";

    // Only the right one changes: the wait says so at once.
    right.NewImage(Bgra(Device(), rightLater));
    left.timeouts.clear();
    right.timeouts.clear();
    ASSERT_EQ(source->Wait(nearEdge, Timeout), Status::Changed);
    EXPECT_EQ(Read(*source, box), Expected(box, {&leftPicture, &rightLater}));
    EXPECT_EQ(right.timeouts, std::vector<UINT>{0});
    EXPECT_EQ(left.timeouts, std::vector<UINT>{0}) << "waited although the right output had changed";

    // Nothing changes: the pointer's output is waited on, the other asked.
    left.timeouts.clear();
    right.timeouts.clear();
    ASSERT_EQ(source->Wait(nearEdge, Timeout), Status::Quiet);
    EXPECT_EQ(Read(*source, box), Expected(box, {&leftPicture, &rightLater}));
    EXPECT_EQ(left.timeouts, std::vector<UINT>{static_cast<UINT>(Timeout.count())});
    EXPECT_EQ(right.timeouts, std::vector<UINT>{0});

    // The pointer over the right output: that one is waited on.
    const POINT onRight{40, 5};
    left.timeouts.clear();
    right.timeouts.clear();
    ASSERT_EQ(source->Wait(onRight, Timeout), Status::Quiet);
    EXPECT_EQ(right.timeouts, std::vector<UINT>{static_cast<UINT>(Timeout.count())});
    EXPECT_EQ(Read(*source, BoxAround(onRight)), Expected(BoxAround(onRight), {&leftPicture, &rightLater}));

    EXPECT_FALSE(left.brokeRules);
    EXPECT_FALSE(right.brokeRules);
}

// An HDR output at a 200-nit SDR white: SDR colours read as they were; light
// beyond white reads as 255, colours outside sRGB clip at 0.
TEST_F(DuplicationSourceTest, Fp16FrameAtItsSdrWhite) {
    constexpr float White = 2.5f;
    TestDuplication& duplication = AddOutput({0, 0, 16, 4}, DXGI_FORMAT_R16G16B16A16_FLOAT);
    system_.outputs[0].sdrWhite = White;
    const Picture sdr = Picture::Pattern(16, 4, 5);
    std::vector<std::uint16_t> halves;
    const auto linear = [](int value) {
        return static_cast<float>(testing_half::SrgbToLinear(value) * White);
    };
    for (const std::uint32_t rgb : sdr.rgb) {
        for (const int shift : {16, 8, 0})
            halves.push_back(testing_half::FloatToHalf(linear(static_cast<int>((rgb >> shift) & 0xFF))));
        halves.push_back(testing_half::FloatToHalf(1.0f));
    }
    // Row 3's first cells: 1000 nits of red, and a green outside sRGB.
    const std::uint16_t highlight[4] = {testing_half::FloatToHalf(12.5f), 0, 0, 0x3C00};
    const std::uint16_t outside[4] = {testing_half::FloatToHalf(-0.2f), testing_half::FloatToHalf(White), 0,
                                      0x3C00};
    std::copy(highlight, highlight + 4, halves.begin() + 3 * 16 * 4);
    std::copy(outside, outside + 4, halves.begin() + 3 * 16 * 4 + 4);
    duplication.NewImage(MakeTexture(Device(), 16, 4, DXGI_FORMAT_R16G16B16A16_FLOAT, halves.data(), 16 * 8));

    auto source = Open();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Wait({8, 2}, Timeout), Status::Changed);
    std::vector<std::uint32_t> expected = sdr.rgb;
    expected[3 * 16] = 0xFF0000;
    expected[3 * 16 + 1] = 0x00FF00;
    EXPECT_EQ(Read(*source, {0, 0, 16, 4}), expected);
}

struct RotationCase {
    const char* name;
    DXGI_MODE_ROTATION rotation;
    int width; // of the output on the desktop
    std::vector<std::uint32_t> desktop;
};

// A 3 x 2 image as the output sends it, turned by the output's rotation
// (clockwise) onto the desktop. The box reaches one column past the output.
TEST_F(DuplicationSourceTest, RotatedOutputs) {
    constexpr std::uint32_t A = 0x0A0000, B = 0x0B0000, C = 0x0C0000, D = 0x0D0000, E = 0x0E0000,
                            F = 0x0F0000;
    const Picture image{3, 2, {A, B, C, D, E, F}};
    const RotationCase cases[] = {
        {"none", DXGI_MODE_ROTATION_IDENTITY, 3, {A, B, C, D, E, F}},
        {"90", DXGI_MODE_ROTATION_ROTATE90, 2, {D, A, E, B, F, C}},
        {"180", DXGI_MODE_ROTATION_ROTATE180, 3, {F, E, D, C, B, A}},
        {"270", DXGI_MODE_ROTATION_ROTATE270, 2, {C, F, B, E, A, D}},
    };
    for (const RotationCase& c : cases) {
        system_.outputs.clear();
        const LONG height = static_cast<LONG>(c.desktop.size()) / c.width;
        TestDuplication& duplication =
            AddOutput({100, 50, 100 + c.width, 50 + height}, DXGI_FORMAT_B8G8R8A8_UNORM, c.rotation);
        duplication.NewImage(Bgra(Device(), image));
        auto source = Open();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->Wait({100, 50}, Timeout), Status::Changed) << c.name;
        std::vector<std::uint32_t> expected;
        for (LONG y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x)
                expected.push_back(c.desktop[static_cast<std::size_t>(y * c.width + x)]);
            expected.push_back(0);
        }
        EXPECT_EQ(Read(*source, {100, 50, 101 + c.width, 50 + height}), expected) << c.name;
        // One cell inside, as the part's own corner.
        std::vector<std::uint32_t> lastCell(1);
        ASSERT_TRUE(source->Read({99 + c.width, 49 + height, 100 + c.width, 50 + height}, lastCell.data()));
        EXPECT_EQ(lastCell[0], c.desktop.back()) << c.name;
    }
}

// A refusal on any output fails the open with the system's reason and lets go
// of what was made for the others; so does an image format we cannot read.
TEST_F(DuplicationSourceTest, RefusedOpenSaysWhyAndKeepsNothing) {
    for (const HRESULT refusal :
         {E_ACCESSDENIED, DXGI_ERROR_UNSUPPORTED, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE}) {
        system_.outputs.clear();
        TestDuplication& first = AddOutput({0, 0, 20, 20});
        AddOutput({20, 0, 40, 20});
        system_.outputs[1].refusal = refusal;
        HRESULT why = S_OK;
        EXPECT_EQ(desktop::OpenDuplication(system_, why), nullptr);
        EXPECT_EQ(why, refusal);
        EXPECT_EQ(first.References(), 1u);
    }
    system_.outputs.clear();
    TestDuplication& tenBit = AddOutput({0, 0, 20, 20}, DXGI_FORMAT_R10G10B10A2_UNORM);
    HRESULT why = S_OK;
    EXPECT_EQ(desktop::OpenDuplication(system_, why), nullptr);
    EXPECT_EQ(why, DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(tenBit.References(), 1u);

    system_.outputs.clear();
    EXPECT_EQ(desktop::OpenDuplication(system_, why), nullptr);
    EXPECT_EQ(why, DXGI_ERROR_NOT_FOUND);
}

// Wine's duplication is a stub: the system's own open must refuse with a
// reason the GDI fall-back takes, again on a second try, rather than crash.
TEST(DxgiDuplicationSystem, RefusesCleanlyWhereDuplicationIsMissing) {
    auto system = desktop::MakeDxgiDuplicationSystem();
    std::vector<desktop::DuplicationOutput> outputs;
    ASSERT_EQ(system->ListOutputs(outputs), S_OK);
    ASSERT_FALSE(outputs.empty()) << "no output attached to the desktop";
    EXPECT_TRUE(outputs[0].device);
    EXPECT_EQ(outputs[0].desktop.left, 0);
    EXPECT_EQ(outputs[0].desktop.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(system->SdrWhiteLevel(0), 1.0f);
    for (int attempt = 0; attempt < 2; ++attempt) {
        HRESULT why = S_OK;
        auto source = desktop::OpenDuplication(*system, why);
        if (source)
            GTEST_SKIP() << "this Wine duplicates outputs";
        EXPECT_TRUE(why == E_NOTIMPL || why == DXGI_ERROR_UNSUPPORTED) << std::hex << why;
    }
}

// The screen over the test's duplication, as a tick reads it: the screen turns
// to the duplication once it can be had, the position is the pointer's hot spot
// (the duplication's own position is the shape's corner), the pixels are the
// output's, the id stays while nothing changes and is new with a new image, and
// a lost duplication is made again.
class NoPicture final : public CaptureSource {
  public:
    Status Wait(POINT, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        return Status::Quiet;
    }
    bool Read(const RECT&, std::uint32_t*) override { return false; }
    bool SeesChanges() const override { return false; }
    const char* Name() const override { return "none"; }
};

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(DuplicationSourceTest, TheScreenReadsTheDuplicationAndNamesItsSamples) {
    TestDuplication& duplication = AddOutput({0, 0, 64, 48});
    const Picture first = Picture::Pattern(64, 48, 1);
    const Picture second = Picture::Pattern(64, 48, 2);
    const Picture third = Picture::Pattern(64, 48, 3);
    duplication.NewImage(Bgra(Device(), first));
    std::atomic<LONG> pointerX{30};
    desktop::WindowsScreen::Sources sources;
    sources.duplication = [this] {
        HRESULT why = S_OK;
        return desktop::OpenDuplication(system_, why);
    };
    sources.fallback = [] { return std::make_unique<NoPicture>(); };
    sources.pointer = [&](POINT& p) {
        p = {pointerX.load(), 20};
        return true;
    };
    sources.refreshInterval = [](POINT) { return std::chrono::milliseconds(17); };
    desktop::WindowsScreen screen(std::move(sources));
    desktop::SetScreen(&screen);
    desktop::KeepReady(-9, -6, 19, 13);
    HDC context = desktop::GetDC(nullptr);
    ASSERT_NE(context, nullptr);

    const auto rgb = [](std::uint32_t c) { return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
    POINT p{};
    const auto shows = [&](const Picture& picture, LONG x) {
        return desktop::GetCursorPos(&p) && p.x == x && p.y == 20 &&
               GetPixel(context, x, 20) == rgb(picture.rgb[20 * 64 + x]) &&
               GetPixel(context, x - 9, 14) == rgb(picture.rgb[14 * 64 + x - 9]);
    };
    const auto id = [&] { return softgdi::DeviceSnapshot(context, p.x - 9, 14, 19, 13); };
    ASSERT_TRUE(Eventually([&] { return screen.SourceName() == "duplication" && shows(first, 30); }));
    const std::uint64_t still = id();
    EXPECT_NE(still, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(shows(first, 30));
    EXPECT_EQ(id(), still) << "nothing changed";

    pointerX = 31;
    ASSERT_TRUE(Eventually([&] { return shows(first, 31); }));
    EXPECT_NE(id(), still);
    const std::uint64_t moved = id();
    duplication.NewImage(Bgra(Device(), second));
    ASSERT_TRUE(Eventually([&] { return shows(second, 31); }));
    EXPECT_NE(id(), moved);

    system_.outputs[0].next = NewDuplication(64, 48, DXGI_FORMAT_B8G8R8A8_UNORM);
    system_.outputs[0].next->NewImage(Bgra(Device(), third));
    duplication.Answer(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Eventually([&] { return shows(third, 31); }));
    EXPECT_EQ(screen.SourceName(), "duplication");
    desktop::SetScreen(nullptr);
}

} // namespace
