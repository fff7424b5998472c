// Visible controls: a rectangle in its parent's client area, with a font that
// follows the parent's unless the control sets its own.
#pragma once

#include "forms/Classes.h"

#include <memory>
#include <vector>

class TWinControl;
// The window-system side of one control; each backend defines it.
struct TControlHandle;

class TControl : public TComponent {
  public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // The control sits in parent's client area from now on; nullptr takes it out.
    void SetParent(TWinControl* parent);

    // In 96-dpi units relative to the parent's client area; a form's are the
    // position and size of its frame on the screen.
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

    TControlHandle& Handle() const { return *handle_; }

  protected:
    TControl(TComponent* owner, std::unique_ptr<TControlHandle> handle);

    // Where a form applies its frame offsets; others place the control as given.
    virtual void ApplyBounds();
    void UpdateBounds(int left, int top, int width, int height);

  private:
    friend class TWinControl;
    void ApplyFont();
    void ApplyPalette();
    void InheritFont(const TFont& from);

    std::unique_ptr<TControlHandle> handle_;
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
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void UpdateFocusChain();

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
};
