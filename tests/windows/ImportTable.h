// What an executable imports, read from its PE import descriptors, and a way to
// point the running program's own imports elsewhere for a while.
//
// A statically linked program reaches gdi32 and user32 only through its import
// address table: every call the compiler makes to a DLL function loads the
// address from that table's slot (__imp_Name). Writing another address into the
// slot reroutes every later call from anywhere in the .exe, our libraries
// included, and leaves calls made inside the DLLs themselves alone.
#pragma once

#include "gdi/Gdi.h" // windows.h, as every file of the program includes it

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImportedFunction {
    std::string dll;      // as the descriptor spells it, e.g. "GDI32.dll"
    std::string function; // imports by ordinal have no name and are left out
};

// The imports of a module this process has loaded.
std::vector<ImportedFunction> ImportsOf(HMODULE module);
// The imports of an image file, read from disk (for a program this process does
// not run); empty when the file is not a 64-bit PE image.
std::vector<ImportedFunction> ImportsOfFile(const std::wstring& path);

// DLL names compared as Windows does, without regard to case.
bool SameDll(std::string_view a, std::string_view b);

// Redirects import slots of a loaded module and puts every one back when
// destroyed. The slots live in a read-only page once the loader is done, so each
// write goes through VirtualProtect.
class ImportPatches {
  public:
    explicit ImportPatches(HMODULE module) : module_(module) {}
    ~ImportPatches();
    ImportPatches(const ImportPatches&) = delete;
    ImportPatches& operator=(const ImportPatches&) = delete;

    // Points dll!function at replacement in every descriptor that imports it;
    // the address the slot held before, or 0 when the module does not import it.
    std::uintptr_t Replace(std::string_view dll, std::string_view function, std::uintptr_t replacement);

  private:
    struct Patched {
        std::uintptr_t* slot;
        std::uintptr_t original;
    };
    HMODULE module_;
    std::vector<Patched> patched_;
};
