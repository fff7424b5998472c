// Tivorel: shows, live, the colour and position of what lies under the pointer.
#include "Unit1.h"

#include "X11Desktop.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <memory>
#include <string>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

namespace {

// The screen and pointer come from a connection of our own, apart from the
// toolkit's, so that screen reads never queue behind window traffic.
std::unique_ptr<desktop::X11Desktop> OpenDesktop() {
    std::string error;
    auto screen = desktop::X11Desktop::Open(nullptr, error);
    if (!screen) {
        std::fprintf(stderr, "tivorel: %s\n", error.c_str());
        std::exit(1);
    }
    return screen;
}

} // namespace

int main(int argc, char** argv) {
    TApplication application;
    Application->Initialize(argc, argv);
    const auto screen = OpenDesktop();
    desktop::SetBackend(screen.get());

    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
