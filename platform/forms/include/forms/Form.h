// A top-level window holding controls.
#pragma once

#include "forms/Controls.h"

#include <memory>
#include <string>
#include <string_view>

class TPaintPacer;
class TControlPeer;

enum TFormBorderStyle : unsigned char { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon : unsigned char { biSystemMenu, biMinimize, biMaximize };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle : unsigned char { fsNormal, fsStayOnTop };

class TForm : public TWinControl {
  public:
    // Created hidden; Show, or Application->Run for the main form, puts it on screen.
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view caption);

    // The size of the area inside the frame; Width and Height include the frame.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetBounds(int left, int top, int width, int height) override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);

    void Show();
    void Hide();
    // Closing the main form ends Application->Run.
    void Close();

    // Runs OnCreate, once; Application->CreateForm calls it after the constructor,
    // when every control exists.
    void AfterConstruction();

    TNotifyEvent OnCreate;

  protected:
    void ApplyBounds() override;

  private:
    friend struct TFormAccess;
    friend class TControl;
    void ApplyWindowFlags();
    // The program changed what window shows: painted at the form's pace.
    void ProgramChanged(TControlPeer& window);
    void OpenFrame();

    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
    TFormStyle formStyle_ = fsNormal;
    bool created_ = false;
    // The paints of the form's windows, at most once per refresh interval. A
    // change the pacer lets through opens a frame, and every change until the
    // frame ends is painted with it: what one tick changes shows together.
    std::unique_ptr<TPaintPacer> pacer_;
    bool frameOpen_ = false;
    unsigned frameTick_ = 0; // TTimerAccess::TicksBegun when it opened
};
