// Shows a picture, at its own size from the top-left corner or, with Stretch,
// scaled to the control. Scaling repeats pixels and never blends them, so a
// magnified picture keeps hard pixel edges at any screen resolution.
#pragma once

#include "forms/Controls.h"

class TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    // Assigning to the picture repaints the image.
    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

    // Moves arrive with or without a button held.
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

  private:
    TPicture picture_;
    bool stretch_ = false;
};
