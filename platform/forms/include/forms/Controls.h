// Visible controls: a rectangle in its parent's client area, with a font that
// follows the parent's unless the control sets its own.
#pragma once

#include "forms/Classes.h"

#include <memory>
#include <vector>

class TWinControl;
// The window-system side of one control, as the forms classes see it.
class TControlPeer;
// The same, as its backend sees it; each backend defines it.
struct TControlHandle;

class TControl : public TComponent {
  public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // The control sits in parent's client area from now on; nullptr takes it out.
    void SetParent(TWinControl* parent);

    // Every position and size is in 96-dpi units: a unit is one pixel at 96 dpi
    // and two at 192, whatever the screen; the backends scale. A control's are
    // relative to its parent's client area. A form's are those of its frame on the
    // screen, Left and Top counted from the primary monitor's top-left corner in
    // the same units (so at 192 dpi Left 100 is 200 screen pixels from it).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // Changing the font, or any of its properties, ends ParentFont.
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    // The backend's window behind the control, for the backend and its tests.
    TControlHandle& Handle() const;
    TControlPeer& Peer() const { return *peer_; }

  protected:
    TControl(TComponent* owner, std::unique_ptr<TControlPeer> peer);

    // Where a form applies its frame offsets; others place the control as given.
    virtual void ApplyBounds();
    // The program changed what the control shows: its window is painted at the
    // pace of the form it is in, at once when it is in none.
    void ProgramChanged();
    void UpdateBounds(int left, int top, int width, int height);

  private:
    friend class TWinControl;
    void ApplyFont();
    void ApplyPalette();
    void InheritFont(const TFont& from);
    // The colour the control's background shows: its own, or its parent's.
    TColor ShownColor() const;

    std::unique_ptr<TControlPeer> peer_;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;
    bool ownColor_ = false;
    TFont font_;
    bool parentFont_ = true;
    bool inheritingFont_ = false;
};

// A control that draws inside its parent and takes no keyboard focus.
class TGraphicControl : public TControl {
  protected:
    using TControl::TControl;
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    // The place among the parent's windowed children in the order Tab visits them;
    // setting it moves the control there and shifts the others. -1 without parent.
    int TabOrder() const;
    void SetTabOrder(int order);

    bool Focused() const;
    void SetFocus();

  protected:
    using TControl::TControl;
    // The controls below this one that Tab visits, in the order it visits them.
    void CollectFocusChain(std::vector<TWinControl*>& chain) const;

  private:
    friend class TControl;
    friend class TForm;
    // The control got the focus from the keyboard, or as the first field of a form
    // that opened.
    virtual void Entered() {}
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void UpdateFocusChain();

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
};
