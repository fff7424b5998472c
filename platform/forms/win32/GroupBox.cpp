#include "Win32Backend.h"

using namespace forms_win32;

namespace {

// The system's group box draws the etched frame and the caption. It is a
// parent of controls here, which it was not made for: it leaves its inside
// unpainted and its children's notifications unanswered, so this handle does both.
class GroupBoxHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    void Create() override {
        // WS_EX_CONTROLPARENT: Tab goes on into the fields inside.
        CreateChild(L"BUTTON", WS_VISIBLE | WS_CLIPCHILDREN | BS_GROUPBOX, WS_EX_CONTROLPARENT);
        RealizeFont();
    }

    void SetText(std::string_view caption) override {
        TControlHandle::SetText(caption);
        // The caption's old extent is part of the frame line again.
        InvalidateRect(window, nullptr, TRUE);
    }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_ERASEBKGND)
            return OnEraseBackground(reinterpret_cast<HDC>(wParam), result);
        return HandleChildMessage(message, wParam, lParam, result);
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewGroupBoxPeer(TGroupBox& groupBox) {
    return std::make_unique<GroupBoxHandle>(&groupBox);
}
