// Tivorel: shows, live, the colour and position of what lies under the pointer.
#include "DesktopSession.h"
#include "Unit1.h"

#include <span>

// The icon images built into the program.
std::span<const std::span<const unsigned char>> TivorelIcon();

int main(int argc, char** argv) {
    TApplication application;
    Application->Initialize(argc, argv);
    const auto desktop = DesktopSession::Open();

    Application->SetTitle("Tivorel");
    Application->SetIcon(TivorelIcon());
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
