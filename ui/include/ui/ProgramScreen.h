// The screen the program samples for this run, opened and wired to the window:
// opened before the window is created, so that the window's creation handler can
// take the screen's device context.
#pragma once

#include "session/SessionScreen.h"

#include <functional>
#include <memory>
#include <string>

// How the program answers what the screen reports: its texts on stderr at once
// and in a box shown from the event loop, and the end of the process when the
// display goes. The box for what opening the screen found is left in startNotice,
// for after the screen is open.
session::ScreenOptions ProgramScreenOptions(std::string& startNotice);

// Ends the process with a message on stderr when there is no display to sample;
// what the user should hear about the screen at start is shown in a box.
// adjust may change the options before the screen opens (the benchmarks' probes).
std::unique_ptr<session::SessionScreen>
OpenProgramScreen(const std::function<void(session::ScreenOptions&)>& adjust = {});
