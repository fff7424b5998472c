// The application: starts the window system, owns the forms, runs the event loop
// and reports errors that escape event handlers.
#pragma once

#include "forms/Form.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

// The window system's side of the application: its loop and its message boxes.
class TApplicationPeer;

enum class TMessageBoxIcon { Error, Warning, Information };
// Receives what a message box would show, in its place (tests, logging).
using TMessageBoxHook =
    std::function<void(const std::string& title, const std::string& text, TMessageBoxIcon icon)>;

class TApplication : public TComponent {
  public:
    // The newest application becomes the global Application until it is destroyed.
    TApplication();
    ~TApplication() override;

    // Connects to the window system. Without a usable X display the process prints
    // one line to stderr and exits with status 1. When a QApplication-style
    // toolkit instance already exists (tests), it is shared, not replaced.
    void Initialize();
    void Initialize(int& argc, char** argv);
    bool Initialized() const;

    // Names the program's task bar entry and titles its message boxes.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title);

    // The program's icon, as PNG images of several sizes; every window shows it.
    // Where the platform takes the icon from the executable's resources instead,
    // this does nothing.
    void SetIcon(std::span<const std::span<const unsigned char>> pngImages);

    // Constructs the form, owned by the application, stores it in reference and
    // then runs its OnCreate. The first form created is the main form.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        FormCreated(form);
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and dispatches events until it closes or Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Dispatches the events that are waiting, then returns.
    void ProcessMessages();

    // For use inside a catch block: shows the exception's message in an error box,
    // with a full stop added when its last character sorts after '.' (so after a
    // letter, a digit, "?" or ":", but not after ".", "!" or ",").
    void HandleException();
    // An error box titled with Title and an OK button. It keeps timers and painting
    // going; while one is open, further ones are dropped.
    void ShowErrorBox(const std::string& text);
    void SetMessageBoxHook(TMessageBoxHook hook) { messageBoxHook_ = std::move(hook); }

    // Where the desktop itself says the pointer is, in screen coordinates, for
    // when the window system cannot tell: on a Wayland desktop an X11 window is
    // not told that the pointer left it for another program's surface, nor always
    // that it came back. After the current event, an image that had the pointer
    // and does not cover the point hears that it left, and one that covers the
    // point and did not have it hears a move there.
    void PointerSeenAt(int x, int y);

  private:
    void FormCreated(TForm* form);
    void ShowMessageBox(const std::string& text, TMessageBoxIcon icon);

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool boxOpen_ = false;
    TMessageBoxHook messageBoxHook_;
    TApplication* previous_ = nullptr;
    std::unique_ptr<TApplicationPeer> peer_;
};

extern TApplication* Application;

// For use inside a catch block: Application->HandleException, or stderr when there
// is no application.
void ReportCurrentException() noexcept;

// Runs an event handler as the event loop does: whatever it throws is reported
// instead of going further up.
template <class F> void InvokeHandler(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ReportCurrentException();
    }
}
