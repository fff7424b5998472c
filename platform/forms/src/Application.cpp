// The application's rules: one global application, the main form, the loop's
// end, and errors shown as one error box at a time. The window system's part is
// the peer's.
#include "Peer.h"

#include <cstdio>
#include <exception>
#include <string>

TApplication* Application = nullptr;

void ReportCurrentException() noexcept {
    if (Application) {
        Application->HandleException();
        return;
    }
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tivorel: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tivorel: unknown error\n");
    }
}

TApplication::TApplication()
    : TComponent(nullptr), previous_(Application), peer_(forms_backend::NewApplicationPeer()) {
    Application = this;
}

TApplication::~TApplication() {
    // Forms and their windows go before the window system they were made with.
    DestroyComponents();
    peer_.reset();
    if (Application == this)
        Application = previous_;
}

void TApplication::Initialize() {
    static int argc = 1;
    static char name[] = "tivorel";
    static char* argv[] = {name, nullptr};
    Initialize(argc, argv);
}

void TApplication::Initialize(int& argc, char** argv) {
    peer_->Initialize(argc, argv, title_);
}

bool TApplication::Initialized() const {
    return peer_->Initialized();
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    peer_->TitleChanged(title_);
}

void TApplication::SetIcon(std::span<const std::span<const unsigned char>> pngImages) {
    peer_->SetIcon(pngImages);
}

void TApplication::FormCreated(TForm* form) {
    form->AfterConstruction();
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::Run() {
    if (!mainForm_ || terminated_ || !peer_->Ready())
        return;
    mainForm_->Show();
    if (!terminated_)
        peer_->Run(terminated_);
}

void TApplication::Terminate() {
    terminated_ = true;
    peer_->Quit();
}

void TApplication::ProcessMessages() {
    peer_->ProcessMessages(terminated_);
}

void TApplication::HandleException() {
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    std::string text;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
        text = "Unknown error";
    }
    // The forms framework's own rule, kept as it is: a full stop is added when the
    // last character sorts after '.'. Letters and digits get one; "!", "," and "."
    // itself (which sort before or at it) do not, and "?" and ":" (after it) do:
    // "Why?" is shown as "Why?.".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    ShowMessageBox(text, TMessageBoxIcon::Error);
}

void TApplication::PointerSeenAt(int x, int y) {
    if (peer_)
        peer_->PointerSeenAt(x, y);
}

void TApplication::ShowErrorBox(const std::string& text) {
    ShowMessageBox(text, TMessageBoxIcon::Error);
}

void TApplication::ShowMessageBox(const std::string& text, TMessageBoxIcon icon) {
    const std::string title = title_.empty() ? peer_->DefaultTitle() : title_;
    if (messageBoxHook_) {
        messageBoxHook_(title, text, icon);
        return;
    }
    // An error on every tick would otherwise stack a new box on every tick.
    if (boxOpen_)
        return;
    boxOpen_ = true;
    peer_->ShowMessageBox(mainForm_, title, text, icon);
    boxOpen_ = false;
}
