/*
 * Runs the main window: the constructor builds the controls and binds the handlers, and each timer
 * tick then refreshes the readouts and the magnifier picture. The mouse handlers on the picture
 * only flip SignalPresent, and the next tick acts on it by sampling the screen or drawing noise.
 * FormCreate has to run before a tick samples, because it fills ScreenDC. The key handlers filter
 * typing in the four fields and, from the last two, move the pointer.
 */
#include "ui/Unit1.h"

#include "core/CoordinateFields.h"
#include "core/MagnifierFrame.h"
#include "core/TickReadout.h"
#include "desktop/Desktop.h"
#include "forms/Application.h"
#include "ui/Unit1Form.h"

#include <stdexcept>

HDC ScreenDC = nullptr;
bool SignalPresent = true;
TForm1* Form1 = nullptr;

// Throws instead of returning null, so once the constructor has finished every control pointer it
// set is usable without a check.
template <class T> T* TForm1::Control(std::string_view name) {
    return RequireControl<T>(*this, name);
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    // Must come first: the lookups below search for the components this call creates.
    LoadForm(*this, Form1Description());
    Label1 = Control<TLabel>("Label1");
    Label2 = Control<TLabel>("Label2");
    Label3 = Control<TLabel>("Label3");
    Label4 = Control<TLabel>("Label4");
    Label5 = Control<TLabel>("Label5");
    Label6 = Control<TLabel>("Label6");
    Label7 = Control<TLabel>("Label7");
    Label8 = Control<TLabel>("Label8");
    Label9 = Control<TLabel>("Label9");
    Label10 = Control<TLabel>("Label10");
    Label11 = Control<TLabel>("Label11");
    Label12 = Control<TLabel>("Label12");
    Label13 = Control<TLabel>("Label13");
    Label14 = Control<TLabel>("Label14");
    Edit1 = Control<TEdit>("Edit1");
    Edit2 = Control<TEdit>("Edit2");
    Edit3 = Control<TEdit>("Edit3");
    Edit4 = Control<TEdit>("Edit4");
    GroupBox1 = Control<TGroupBox>("GroupBox1");
    GroupBox2 = Control<TGroupBox>("GroupBox2");
    Panel1 = Control<TPanel>("Panel1");
    Image1 = Control<TImage>("Image1");
    Timer1 = Control<TTimer>("Timer1");

    // Handlers are bound after all the lookups because they use the control pointers. OnCreate is
    // set only here, so it can take effect only if it is raised after this point.
    OnCreate = BindEvent(this, &TForm1::FormCreate);
    Timer1->OnTimer = BindEvent(this, &TForm1::Timer1Timer);
    Image1->OnMouseMove = BindEvent(this, &TForm1::Image1MouseMove);
    Image1->OnMouseLeave = BindEvent(this, &TForm1::Image1MouseLeave);
    Edit1->OnKeyPress = BindEvent(this, &TForm1::Edit1KeyPress);
    Edit2->OnKeyPress = BindEvent(this, &TForm1::Edit2KeyPress);
    Edit3->OnKeyPress = BindEvent(this, &TForm1::Edit3KeyPress);
    Edit4->OnKeyPress = BindEvent(this, &TForm1::Edit4KeyPress);
    Edit3->OnKeyUp = BindEvent(this, &TForm1::Edit3KeyUp);
    Edit4->OnKeyUp = BindEvent(this, &TForm1::Edit4KeyUp);
}

// The screen and the pointer are the current screen's (desktop/Desktop.h), named
// as such: on Windows the system's functions of the same names are there too.
void TForm1::FormCreate(TObject*) {
    ScreenDC = desktop::GetDC(nullptr);
}

void TForm1::Image1MouseMove(TObject*, TShiftState, int, int) {
    SignalPresent = false;
}

void TForm1::Image1MouseLeave(TObject*) {
    SignalPresent = true;
}

void TForm1::Timer1Timer(TObject*) {
    MagnifierFrame frame;
    POINT cursor{0, 0};
    desktop::GetCursorPos(&cursor);
    const TPoint pointer{cursor.x, cursor.y};
    // Both branches set the two colour labels and compose the frame, so nothing from the previous
    // tick stays on show when the signal changes.
    if (SignalPresent) {
        const ColorReadout colour = MakeColorReadout(GetPixel(ScreenDC, cursor.x, cursor.y));
        Label8->SetCaption(colour.WebText);
        Label5->SetCaption(colour.ColorText);
        ComposeEnlarged(frame, ScreenDC, pointer);
    } else {
        Label8->SetCaption(NoSignalText);
        Label5->SetCaption(NoSignalText);
        ComposeNoise(frame);
    }
    // The position readouts are refreshed in both cases, so they keep following the pointer over
    // the magnifier.
    Label6->SetCaption(PointerText(pointer));
    // The fields are read afresh on each tick, so an edit shows up at the next one without a
    // change handler.
    Label10->SetCaption(RelativeText(pointer, Edit1->Text(), Edit2->Text()));
    Image1->Picture().Assign(frame);
}

// The filter's answer is written back through the reference, so the code that raised the event
// sees the changed key.
void TForm1::FilterKey(char& key) {
    key = FilterFieldKey(key);
}

void TForm1::Edit1KeyPress(TObject*, char& key) {
    FilterKey(key);
}
void TForm1::Edit2KeyPress(TObject*, char& key) {
    FilterKey(key);
}
void TForm1::Edit3KeyPress(TObject*, char& key) {
    FilterKey(key);
}
void TForm1::Edit4KeyPress(TObject*, char& key) {
    FilterKey(key);
}

void TForm1::Edit3KeyUp(TObject*, WORD& key, TShiftState) {
    JumpOnEnter(key);
}
void TForm1::Edit4KeyUp(TObject*, WORD& key, TShiftState) {
    JumpOnEnter(key);
}

// Acts on release: a held Enter repeats its key-down but comes up once, giving one jump. Any other
// key, such as Tab (9), returns at once.
void TForm1::JumpOnEnter(WORD key) {
    constexpr WORD ReturnKey = 13;
    if (key != ReturnKey)
        return;
    // The result holds either the point to jump to or the conversion that failed, worked out from
    // all four fields whichever one Enter was released in.
    const auto target = JumpTarget(Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text());
    if (const auto* failure = std::get_if<FieldConversion>(&target)) {
        // The pointer stays where it is and the fields keep their texts.
        Application->ShowErrorBox(failure->ErrorMessage());
        // Without this return, std::get below would throw, since the variant holds no point here.
        return;
    }
    const TPoint point = std::get<TPoint>(target);
    desktop::SetCursorPos(point.X, point.Y);
}
