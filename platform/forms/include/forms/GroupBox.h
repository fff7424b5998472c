// A captioned frame around related controls.
#pragma once

#include "forms/Controls.h"

#include <string>
#include <string_view>

// As a TWinControl it can be the parent of other controls, whose positions then count from its
// client area.
class TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TComponent* owner);
    ~TGroupBox() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view caption);

  private:
    std::string caption_;
};
