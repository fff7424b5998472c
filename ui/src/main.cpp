// Tivorel: shows, live, the colour and position of what lies under the pointer.
#include "forms/Application.h"
#include "ui/ProgramScreen.h"
#include "ui/Unit1.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <span>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

int main(int argc, char** argv) {
#ifndef _WIN32
    // Writing to an X server that has gone raises SIGPIPE, which would end the
    // program without a word before either connection could report the loss.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    TApplication application;
    Application->Initialize(argc, argv);
    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    // Before the window, whose creation takes the screen; after the title, which
    // any box about the screen carries.
    const auto screen = OpenProgramScreen();

    try {
        Application->CreateForm(Form1);
    } catch (const std::exception& error) {
        // A window that cannot be built as described is reported once, at start,
        // rather than crashing later on the first use of what is missing.
        std::fprintf(stderr, "tivorel: cannot build the window: %s\n", error.what());
        Application->HandleException();
        return 1;
    }
    Application->Run();
    return 0;
}
