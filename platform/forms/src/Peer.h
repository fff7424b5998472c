// The window-system side of the forms classes, as the classes in src/ see it.
//
// The classes are written once, here in src/; each of them talks to one peer, the
// window (or widget, or timer) a backend made for it, through the interfaces
// below and nothing else. A backend (qt/, win32/) implements these interfaces and
// the factories at the end, and turns what its toolkit reports (a key, a move,
// a tick) into the calls of the *Access structs, which run the classes' rules.
//
// Positions and sizes cross this line in 96-dpi units; the backend scales them
// to its window's pixels and back.
#pragma once

#include "PaintPacer.h"
#include "forms/Forms.h"

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

// What a control's window shows of its colours: the background it fills (its own
// colour, or that of the control it sits in) and its text colour, with whether the
// control set each itself or follows its parent.
struct TControlColors {
    TColor background;
    bool ownBackground;
    TColor text;
    bool ownText;
};

class TControlPeer;

// What a form's backend does for the pacing of its paints (PaintPacer.h), which
// is decided in TForm: the clock, the monitor's refresh interval and the slot's
// timer (Schedule; when its timer fires, the backend calls
// TFormAccess::SlotReached), what waits for the slot, and the paints.
class TFormPaints {
  public:
    virtual ~TFormPaints() = default;
    TFormPaints() = default;
    TFormPaints(const TFormPaints&) = delete;
    TFormPaints& operator=(const TFormPaints&) = delete;

    virtual TPaintPacer::TSchedule& Schedule() = 0;
    // window is painted with the form's next paint.
    virtual void Paint(TControlPeer& window) = 0;
    // window waits for the slot.
    virtual void Hold(TControlPeer& window) = 0;
    // What waited is painted with the form's next paint.
    virtual void ReleaseHeld() = 0;
    // The slot: what waited is painted now.
    virtual void PaintHeldNow() = 0;
    // A frame was opened: the backend calls TFormAccess::FrameEnded once the
    // paints of the message at hand are over.
    virtual void FrameOpened() = 0;
};

// A caption as its label's font measures it, in 96-dpi units. changed: the
// window's own measure (in its pixels) differs from the one before.
struct TTextExtent {
    bool measured = false;
    bool changed = false;
    int width = 0;
    int height = 0;
};

class TControlPeer {
  public:
    virtual ~TControlPeer() = default;
    TControlPeer() = default;
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    // Makes the window, once the control around the peer exists.
    virtual void Create() {}
    // Puts the window inside parent's (nullptr: inside none). False when the window
    // stays where it is, as a form's does.
    virtual bool SetParent(TControlPeer* parent) = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void SetText(std::string_view text) = 0;
    // inherited: the control follows its parent's font, which the window may take
    // from its parent window by itself.
    virtual void SetFont(const TFont& font, bool inherited) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetColors(const TControlColors& colors) = 0;
    virtual bool Focused() const = 0;
    virtual void SetFocus() = 0;
    // Whether Tab stops at this window.
    virtual bool TabStop() const = 0;
    virtual void Invalidate() = 0;
    // After a move to another parent, what depends on where the window is (its DPI).
    virtual void Rescale() {}
    // The control is going: no event may reach it from here on.
    virtual void Detach() {}

    // The windowed children in TabOrder, and every Tab stop of the form in the
    // order Tab visits them; a backend takes whichever its toolkit orders by.
    virtual void SetTabOrder(std::span<TControlPeer* const> children,
                             std::span<TControlPeer* const> formChain);

    // Forms. The frame goes to left, top, around a client area of the size given.
    virtual void PlaceFrame(int left, int top, int clientWidth, int clientHeight, bool sizeable);
    virtual void SetWindowStyle(TFormBorderStyle border, TBorderIcons icons, TFormStyle style);
    // Puts the window on screen above the others and makes it the active one.
    virtual void BringToFront(TFormStyle style);
    // Whether a control in the window has the focus.
    virtual bool HoldsFocus() const;
    // After the form is shown and has its focus.
    virtual void Shown() {}
    // What paints the form's windows at its pace; nullptr for other windows.
    virtual TFormPaints* Paints() { return nullptr; }
    virtual void Close() {}

    // Edits: selects the whole text.
    virtual void SelectAll() {}

    // Labels.
    virtual TTextExtent Measure(std::string_view caption);
};

class TTimerPeer {
  public:
    virtual ~TTimerPeer() = default;
    TTimerPeer() = default;
    TTimerPeer(const TTimerPeer&) = delete;
    TTimerPeer& operator=(const TTimerPeer&) = delete;

    // A tick every period; a tick of an earlier period still waiting is dropped.
    virtual void Start(unsigned milliseconds) = 0;
    virtual void Stop() = 0;
};

// The window system as a whole: its start, its message loop and its message box.
class TApplicationPeer {
  public:
    virtual ~TApplicationPeer() = default;
    TApplicationPeer() = default;
    TApplicationPeer(const TApplicationPeer&) = delete;
    TApplicationPeer& operator=(const TApplicationPeer&) = delete;

    virtual void Initialize(int& argc, char** argv, const std::string& title) = 0;
    virtual bool Initialized() const = 0;
    // Whether Run can show a window and run a loop.
    virtual bool Ready() const = 0;
    virtual void TitleChanged(const std::string& title) = 0;
    virtual void SetIcon(std::span<const std::span<const unsigned char>> pngImages) = 0;
    // Dispatches until terminated is set or the loop is told to end.
    virtual void Run(bool& terminated) = 0;
    // Ends the loop, and open message boxes with it.
    virtual void Quit() = 0;
    // What is waiting now; sets terminated when the loop's end was among it.
    virtual void ProcessMessages(bool& terminated) = 0;
    // The title of message boxes while the application has none of its own.
    virtual std::string DefaultTitle() const = 0;
    // A modal box over mainForm where it is on screen, which keeps ticks and
    // painting going.
    virtual void ShowMessageBox(TForm* mainForm, const std::string& title, const std::string& text,
                                TMessageBoxIcon icon) = 0;
    // See TApplication::PointerSeenAt; where the window system always tells, nothing.
    virtual void PointerSeenAt(int x, int y) { (void)x, (void)y; }
};

namespace forms_backend {

std::unique_ptr<TControlPeer> NewFormPeer(TForm& form);
std::unique_ptr<TControlPeer> NewEditPeer(TEdit& edit);
std::unique_ptr<TControlPeer> NewLabelPeer(TLabel& label);
std::unique_ptr<TControlPeer> NewGroupBoxPeer(TGroupBox& groupBox);
std::unique_ptr<TControlPeer> NewPanelPeer(TPanel& panel);
std::unique_ptr<TControlPeer> NewImagePeer(TImage& image);
std::unique_ptr<TTimerPeer> NewTimerPeer(TTimer& timer);
std::unique_ptr<TApplicationPeer> NewApplicationPeer();

} // namespace forms_backend

// ---- What backends report ---------------------------------------------------

struct TFormAccess {
    // The frame moved or changed size, by the program or by the user; in 96-dpi
    // units, the position counted from the primary monitor's top-left corner.
    static void FrameChanged(TForm& form, int left, int top, int width, int height) {
        form.UpdateBounds(left, top, width, height);
    }
    // Closing the main form ends the application's loop.
    static void Closed(TForm& form);
    // The timer that the pacer armed fired.
    static void SlotReached(TForm& form);
    // The paints of the frame that FrameOpened told of are over.
    static void FrameEnded(TForm& form);
    // The form's pacer, for the tests to drive; nullptr before its window exists.
    static TPaintPacer* Pacer(TForm& form);
};

// What became of one typed character: dropped, kept as typed, or replaced by key.
enum class TTypedResult : unsigned char { Dropped, Kept, Replaced };

struct TEditAccess {
    static void TextChanged(TEdit& edit, std::string text) { edit.text_ = std::move(text); }

    // One typed character through OnKeyPress, which must be set. An 8-bit handler
    // cannot hold a character beyond ASCII: it sees '?', as a program of the ANSI
    // code page would for a character outside it. A handler that fails takes the
    // key with it, as an unhandled error in the message loop would.
    static TTypedResult Typed(TEdit& edit, char32_t character, char& key);

    // A key went down in the field; repeats of a held key do not count.
    static void KeyDown(TEdit& edit, WORD key, bool repeat) {
        if (!repeat && key != 0)
            edit.pressed_.insert(key);
    }
    // OnKeyUp, once per press, and only for a key that went down in this field: a
    // release whose press went elsewhere (Enter that closed an error box, then
    // landed here with the focus) would otherwise jump again and reopen the box at
    // once. True when the handler ran; key is what it left.
    static bool KeyUp(TEdit& edit, WORD& key, bool repeat, TShiftState shift);
    static void FocusLost(TEdit& edit) { edit.pressed_.clear(); }
    // The field got the focus from the keyboard.
    static void Entered(TEdit& edit) { edit.Entered(); }
};

struct TLabelAccess {
    static void FontChanged(TLabel& label) { label.AdjustSize(); }
};

struct TImageAccess {
    static void MouseMove(TImage& image, TShiftState shift, int x, int y);
    static void MouseEnter(TImage& image);
    static void MouseLeave(TImage& image);
};

struct TTimerAccess {
    // A tick is one frame of the forms' paints: what it changes is painted
    // together (TForm::ProgramChanged).
    static void Tick(TTimer& timer);
    // How many ticks have begun so far.
    static unsigned TicksBegun();
};
