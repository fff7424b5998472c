#include "Win32Backend.h"

using namespace forms_win32;

namespace {

// The system's group box draws the etched frame and the caption. It is a
// parent of controls here, which it was not made for: it leaves its inside
// unpainted and its children's notifications unanswered, so this handle does both.
class GroupBoxHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_ERASEBKGND)
            return OnEraseBackground(reinterpret_cast<HDC>(wParam), result);
        return HandleChildMessage(message, wParam, lParam, result);
    }

  private:
    bool OnEraseBackground(HDC dc, LRESULT& result) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, background);
        result = 1;
        return true;
    }
};

} // namespace

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, std::make_unique<GroupBoxHandle>(this)) {
    // WS_EX_CONTROLPARENT: Tab goes on into the fields inside.
    Handle().CreateChild(L"BUTTON", WS_VISIBLE | WS_CLIPCHILDREN | BS_GROUPBOX, WS_EX_CONTROLPARENT);
    Handle().RealizeFont();
}

TGroupBox::~TGroupBox() = default;

void TGroupBox::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    SetWindowTextW(Handle().window, Widen(caption_).c_str());
    // The caption's old extent is part of the frame line again.
    InvalidateRect(Handle().window, nullptr, TRUE);
}
