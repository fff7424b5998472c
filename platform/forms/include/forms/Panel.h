// A plain area for controls, framed by an outer and an inner bevel of one pixel.
#pragma once

#include "forms/Controls.h"

enum TBevelCut : unsigned char { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* owner);
    ~TPanel() override;

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut cut);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut cut);

  private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};
