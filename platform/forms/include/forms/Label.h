// A line of text. With AutoSize (the default) the label is as big as its caption.
#pragma once

#include "forms/Controls.h"

#include <string>
#include <string_view>

class TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* owner);
    ~TLabel() override;

    // UTF-8. Setting the caption it already has costs a comparison and nothing more.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

  private:
    friend struct TLabelAccess;
    void AdjustSize();

    std::string caption_;
    bool autoSize_ = true;
};
