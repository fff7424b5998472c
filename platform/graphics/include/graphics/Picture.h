#pragma once

#include "graphics/Bitmap.h"

#include <functional>

// What an image control shows. Assigning a bitmap takes a copy of it, so the
// caller may release its bitmap right after; OnChange fires when what is shown
// changes.
class TPicture {
  public:
    void Assign(const TBitmap& bitmap);
    const TBitmap& Bitmap() const { return bitmap_; }
    std::function<void()> OnChange;

  private:
    TBitmap bitmap_;
};
