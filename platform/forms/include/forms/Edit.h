// A one-line text field.
#pragma once

#include "forms/Controls.h"

#include <set>
#include <string>
#include <string_view>

class TEdit : public TWinControl {
  public:
    explicit TEdit(TComponent* owner);
    ~TEdit() override;

    // UTF-8; what the user typed or the program set, whichever came last.
    const std::string& Text() const { return text_; }
    void SetText(std::string_view text);

    // For each typed character before the field takes it. Characters outside ASCII
    // arrive as '?'; leaving key unchanged inserts the original character.
    TKeyPressEvent OnKeyPress;
    // For each released key, once per press: key repeat does not repeat it.
    TKeyEvent OnKeyUp;

  private:
    friend struct TEditAccess;
    // Entered from the keyboard, the field selects its text, so typing replaces it.
    void Entered() override;

    std::string text_;
    // The keys that went down in this field and are not up yet.
    std::set<WORD> pressed_;
};
