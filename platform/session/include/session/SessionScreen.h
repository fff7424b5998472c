// The screen the program samples for the whole run. On Windows it is the
// system's own, read on a capture thread (desktop/WindowsScreen.h). Elsewhere it is the X server's, over a
// connection of its own; on a Wayland desktop the desktop portal's streams serve instead for as long as the
// user shares the screen, and the X server's after that. The choice and the fall-back are made here; what
// happened that the user must hear of, and the loss of the display, go out through ScreenOptions as
// events, for the program to word and to act on.
//
// Nothing here knows the window: the program wires the events to it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace session {

// Why a jump moved nothing: it could not have reached the real pointer.
enum class PointerNotMoved {
    // The sharing dialog did not allow remote interaction.
    NotAllowed,
    // Only X11 can be seen of a Wayland desktop, which lets no X11 program move
    // the pointer.
    X11Only,
};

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
    // The X server's pixels are read, but not as they should be (why, in the X
    // screen's words). Called from inside Open.
    std::function<void(const std::string& why)> screenWarning;
    // On a Wayland desktop the portal's streams could not be had (refused, or the
    // desktop lacks a part; why, in the portal's words): only windows of X11
    // programs can be sampled. Called from inside Open.
    std::function<void(const std::string& why)> streamsRefused;
    // The user stopped sharing the screen; from now on only windows of X11
    // programs can be sampled. Called once, from inside a tick.
    std::function<void()> sharingEnded;
    // A jump cannot reach the real pointer and moved nothing. Called once for each
    // reason, from inside the jump.
    std::function<void(PointerNotMoved why)> pointerNotMoved;
    // The connection to the X server named display is lost, so there is nothing
    // left to sample and every tick would fail again. Called once, from inside the
    // call that found it; the program is not expected to go on. If this returns,
    // that call fails.
    std::function<void(const std::string& display)> displayLost;
    // Windows, for the benchmark only: what each read of the screen costs on top
    // of its own, as a wait on the capture thread, in a model of a composed
    // desktop whose reads wait a frame for the compositor. Only GDI reads then.
    std::chrono::nanoseconds modelledReadCost{0};
};

class SessionScreen {
  public:
    // Opens the screen and makes it the current one (desktop/Desktop.h) while the
    // returned object lives. nullptr, with the reason in error, when there is no
    // display to sample. May show the desktop's own dialog and wait for the user's
    // answer.
    static std::unique_ptr<SessionScreen> Open(ScreenOptions options, std::string& error);
    virtual ~SessionScreen() = default;
    SessionScreen(const SessionScreen&) = delete;
    SessionScreen& operator=(const SessionScreen&) = delete;

  protected:
    SessionScreen() = default;
};

} // namespace session
