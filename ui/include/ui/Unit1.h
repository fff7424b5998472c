// The main window: live readouts of the pixel and position under the pointer,
// the magnifier, and the coordinate fields.
#pragma once

#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Image.h"
#include "forms/Label.h"
#include "forms/Panel.h"
#include "forms/Timer.h"

#include "gdi/Gdi.h"

// The device context of the whole screen, taken once when the window is created
// and kept until the process ends.
extern HDC ScreenDC;
// False while the pointer is over the magnifier itself: sampling it would only
// magnify the magnifier.
extern bool SignalPresent;

class TForm1 : public TForm {
  public:
    explicit TForm1(TComponent* owner);

    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* Label9;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TEdit* Edit1;
    TEdit* Edit2;
    TEdit* Edit3;
    TEdit* Edit4;
    TGroupBox* GroupBox1;
    TGroupBox* GroupBox2;
    TPanel* Panel1;
    TImage* Image1;
    TTimer* Timer1;

    void FormCreate(TObject* sender);
    void Timer1Timer(TObject* sender);
    void Image1MouseMove(TObject* sender, TShiftState shift, int x, int y);
    void Image1MouseLeave(TObject* sender);
    void Edit1KeyPress(TObject* sender, char& key);
    void Edit2KeyPress(TObject* sender, char& key);
    void Edit3KeyPress(TObject* sender, char& key);
    void Edit4KeyPress(TObject* sender, char& key);
    void Edit3KeyUp(TObject* sender, WORD& key, TShiftState shift);
    void Edit4KeyUp(TObject* sender, WORD& key, TShiftState shift);

  private:
    template <class T> T* Control(std::string_view name);
    // The four fields share one filter, and the two jump fields one jump.
    static void FilterKey(char& key);
    void JumpOnEnter(WORD key);
};

extern TForm1* Form1;
