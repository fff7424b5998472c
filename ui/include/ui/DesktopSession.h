// The program's access to the screen and the pointer for as long as it runs:
// opened before the window is created, so that the window's creation handler can
// take the screen's device context.
#pragma once

#include <memory>

class DesktopSession {
  public:
    // Ends the program with a message on stderr when the desktop cannot be opened.
    static std::unique_ptr<DesktopSession> Open();
    virtual ~DesktopSession() = default;
};
