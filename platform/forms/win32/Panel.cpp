#include "Win32Backend.h"

using namespace forms_win32;

namespace {

const wchar_t* PanelClass() {
    static const wchar_t* name = OwnClass(L"TivorelPanel", CS_HREDRAW | CS_VREDRAW);
    return name;
}

// A one-pixel bevel: a lowered one is the button shadow over the highlight, as
// BDR_SUNKENOUTER draws it; a raised one the other way round.
void DrawBevel(HDC dc, RECT& edge, TBevelCut cut) {
    if (cut == bvNone)
        return;
    DrawEdge(dc, &edge, cut == bvLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
}

class PanelHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    TPanel& Panel() const { return static_cast<TPanel&>(*control); }

    void Create() override {
        CreateChild(PanelClass(), WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
        RealizeFont();
    }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case WM_ERASEBKGND:
            result = 1; // WM_PAINT fills all of it
            return true;
        case WM_PAINT:
            return OnPaint();
        default:
            return HandleChildMessage(message, wParam, lParam, result);
        }
    }

  private:
    bool OnPaint() {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT edge{};
        GetClientRect(window, &edge);
        FillRect(dc, &edge, background);
        // The outer bevel first, the inner one just inside it.
        DrawBevel(dc, edge, Panel().BevelOuter());
        DrawBevel(dc, edge, Panel().BevelInner());
        EndPaint(window, &paint);
        return true;
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewPanelPeer(TPanel& panel) {
    return std::make_unique<PanelHandle>(&panel);
}
