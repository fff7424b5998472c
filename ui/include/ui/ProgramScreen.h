// The screen the program samples for this run, opened and wired to the window:
// opened before the window is created, so that the window's creation handler can
// take the screen's device context.
#pragma once

#include "session/SessionScreen.h"

#include <memory>

// Ends the process with a message on stderr when there is no display to sample;
// what the user should hear about the screen at start is shown in a box.
std::unique_ptr<session::SessionScreen> OpenProgramScreen();
