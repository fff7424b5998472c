// The screen the program samples for the whole run. On Windows it is the
// system's own, read on a capture thread (desktop/WindowsScreen.h). Elsewhere it is the X server's, over a
// connection of its own; on a Wayland desktop the desktop portal's streams serve instead for as long as the
// user shares the screen, and the X server's after that. The choice, the fall-back and the end of the program
// when the display goes are made here; what the window must hear of them goes out through ScreenOptions.
//
// Nothing here knows the window: the program wires the events to it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace session {

struct ScreenOptions {
    // The rectangle, relative to the pointer's pixel, that each tick reads after
    // asking where the pointer is (the magnifier's source).
    int keepReadyLeft = 0;
    int keepReadyTop = 0;
    int keepReadyWidth = 0;
    int keepReadyHeight = 0;
    // Where the streams saw the pointer, in screen coordinates, on every tick
    // they serve: a Wayland desktop does not tell an X11 window that the pointer
    // left it for another program's surface, nor always that it came back.
    std::function<void(int x, int y)> pointerSeen;
    // The user stopped sharing the screen: what to tell them, once. Called from
    // inside a tick.
    std::function<void(const std::string& text)> sharingEnded;
    // A jump cannot reach the real pointer (the sharing dialog did not allow
    // remote interaction, or only X11 can be seen on a Wayland desktop): what to
    // tell the user, once for each reason. Called from inside the jump.
    std::function<void(const std::string& text)> pointerNotMoved;
    // Windows, for the benchmark only: what each read of the screen costs on top
    // of its own, as a wait on the capture thread, in a model of a composed
    // desktop whose reads wait a frame for the compositor. Only GDI reads then.
    std::chrono::nanoseconds modelledReadCost{0};
};

class SessionScreen {
  public:
    // Opens the screen and makes it the current one (desktop/Desktop.h) while the
    // returned object lives. nullptr, with the reason in error, when there is no
    // display to sample. notice is empty, or what the user should be told once
    // at start (the whole desktop cannot be sampled, and why). May show the
    // desktop's own dialog and wait for the user's answer.
    static std::unique_ptr<SessionScreen> Open(ScreenOptions options, std::string& error,
                                               std::string& notice);
    virtual ~SessionScreen() = default;
    SessionScreen(const SessionScreen&) = delete;
    SessionScreen& operator=(const SessionScreen&) = delete;

  protected:
    SessionScreen() = default;
};

} // namespace session
