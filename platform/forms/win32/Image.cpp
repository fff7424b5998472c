#include "Win32Backend.h"
#include "gdi/TopDownBitmap.h"

#include <utility>

using namespace forms_win32;

namespace {

const wchar_t* ImageClass() {
    static const wchar_t* name = OwnClass(L"TivorelImage", CS_HREDRAW | CS_VREDRAW);
    return name;
}

class ImageHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    TImage& Image() const { return static_cast<TImage&>(*control); }

    void Create() override { CreateChild(ImageClass(), WS_VISIBLE, 0); }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case WM_ERASEBKGND:
            result = 1; // WM_PAINT covers every pixel
            return true;
        case WM_PAINT:
            return OnPaint();
        case WM_MOUSEMOVE:
            return OnMouseMove(wParam, static_cast<short>(LOWORD(lParam)),
                               static_cast<short>(HIWORD(lParam)));
        case WM_MOUSELEAVE:
            return OnMouseLeave();
        case WM_CAPTURECHANGED:
            // Capture moving away may end the leave tracking; where the pointer
            // has already gone, arming it again brings the leave at once.
            if (inside_)
                TrackLeave();
            return false;
        default:
            return false;
        }
    }

  private:
    // Nearest neighbour (COLORONCOLOR): an enlarged picture keeps hard pixel
    // edges. The bitmap's rows are top-down 0x00RRGGBB, a 32-bit DIB as it stands.
    bool OnPaint() {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        const TBitmap& bitmap = Image().Picture().Bitmap();
        RECT covered{0, 0, 0, 0};
        if (!bitmap.Empty()) {
            const BITMAPINFO info = TopDownBitmapInfo(bitmap.Width(), bitmap.Height());
            const bool stretch = Image().Stretch();
            covered.right = stretch ? client.right : bitmap.Width();
            covered.bottom = stretch ? client.bottom : bitmap.Height();
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, 0, 0, covered.right, covered.bottom, 0, 0, bitmap.Width(), bitmap.Height(),
                          bitmap.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
        // What the picture leaves free shows the colour behind the image.
        if (covered.right < client.right) {
            RECT right{covered.right, 0, client.right, client.bottom};
            FillRect(dc, &right, background);
        }
        if (covered.bottom < client.bottom) {
            RECT below{0, covered.bottom, covered.right, client.bottom};
            FillRect(dc, &below, background);
        }
        EndPaint(window, &paint);
        return true;
    }

    // Moves arrive with or without a button held; the first one after the pointer
    // came in is also its entry. Each move arms the leave tracking again: the
    // system drops it without a WM_MOUSELEAVE when another TrackMouseEvent
    // cancels it or capture moves, and the program would then wait for a leave
    // that never comes. Arming it while armed costs one call and changes nothing.
    bool OnMouseMove(WPARAM keys, int x, int y) {
        TImage& image = Image();
        TrackLeave();
        if (!inside_) {
            inside_ = true;
            TImageAccess::MouseEnter(image);
        }
        const UINT dpi = Dpi();
        TImageAccess::MouseMove(image, MouseShiftState(keys), Unscale(x, dpi), Unscale(y, dpi));
        return true;
    }

    // One leave per entry, however many trackings were armed meanwhile.
    bool OnMouseLeave() {
        if (!std::exchange(inside_, false))
            return true;
        TImageAccess::MouseLeave(Image());
        return true;
    }

    void TrackLeave() const {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
    }

    bool inside_ = false;
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewImagePeer(TImage& image) {
    return std::make_unique<ImageHandle>(&image);
}
