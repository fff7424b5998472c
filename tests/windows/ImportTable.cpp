/*
 * Reads the import tables of 64-bit PE images, either loaded in this process or as the bytes of a
 * file, and replaces single import slots of a loaded one. One walker does the parsing for both
 * cases and is given a function that turns an image-relative address into a pointer; listing and
 * patching differ only in what they do at each import visited. Patches are recorded as they are
 * made and undone when their owner is destroyed.
 */
#include "ImportTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Calls visit(dll, function, firstThunk, index) for every by-name import of the
// image whose headers are nt; at(rva) is where that address is in memory (or in
// the file's bytes), nullptr when the image holds nothing there. The names come
// from the lookup table (OriginalFirstThunk): in a loaded module the address
// table beside it already holds the addresses the loader bound.
template <class At, class Visit> void WalkImports(const IMAGE_NT_HEADERS64& nt, At at, Visit visit) {
    // The structures used below are the 64-bit ones, so any other image is treated as having no
    // imports.
    if (nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return;
    const IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;
    auto* descriptor = static_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(directory.VirtualAddress));
    // The list has no stored length; a descriptor whose Name is 0 ends it.
    for (; descriptor && descriptor->Name != 0; ++descriptor) {
        const auto* dll = static_cast<const char*>(at(descriptor->Name));
        const DWORD lookup =
            descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        const auto* thunk = static_cast<const IMAGE_THUNK_DATA64*>(at(lookup));
        if (!dll || !thunk)
            continue;
        for (std::size_t i = 0; thunk[i].u1.AddressOfData != 0; ++i) {
            // An import by ordinal has no name to report, but i still moves past it. With an
            // ordinal import at 0 and a named one at 1, visit gets index 1, which is the named
            // one's place in the address table too.
            if (IMAGE_SNAP_BY_ORDINAL64(thunk[i].u1.Ordinal))
                continue;
            const auto* byName =
                static_cast<const IMAGE_IMPORT_BY_NAME*>(at(static_cast<DWORD>(thunk[i].u1.AddressOfData)));
            if (byName)
                visit(dll, reinterpret_cast<const char*>(byName->Name), descriptor->FirstThunk, i);
        }
    }
}

// A module handle is the address the image is loaded at, and e_lfanew is the offset of the NT
// headers from there.
const IMAGE_NT_HEADERS64& HeadersOf(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return *reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
}

template <class Visit> void WalkLoaded(HMODULE module, Visit visit) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    WalkImports(
        HeadersOf(module), [base](DWORD rva) -> const void* { return base + rva; }, visit);
}

} // namespace

// Lengths must match as well, so "GDI32.dll" equals "gdi32.DLL" but "gdi32" does not. The casts
// are needed because tolower is undefined for negative char values.
bool SameDll(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<ImportedFunction> ImportsOf(HMODULE module) {
    std::vector<ImportedFunction> imports;
    WalkLoaded(module, [&](const char* dll, const char* function, DWORD, std::size_t) {
        imports.push_back({dll, function});
    });
    return imports;
}

// A file that cannot be opened reads as no bytes and, like one that lacks the DOS or NT signature,
// gives an empty list.
std::vector<ImportedFunction> ImportsOfFile(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    std::vector<ImportedFunction> imports;
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return imports;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    const auto ntAt = static_cast<std::size_t>(dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || ntAt + sizeof(IMAGE_NT_HEADERS64) > bytes.size())
        return imports;
    const auto& nt = *reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + ntAt);
    if (nt.Signature != IMAGE_NT_SIGNATURE)
        return imports;
    const auto* sections = IMAGE_FIRST_SECTION(&nt);
    // An address in the image is found in the file through the section that
    // holds it; the bytes past the end of the file are not read.
    const auto at = [&](DWORD rva) -> const void* {
        for (WORD s = 0; s < nt.FileHeader.NumberOfSections; ++s) {
            const IMAGE_SECTION_HEADER& section = sections[s];
            // Either size can be the larger: the raw size is padded to the file's alignment, while
            // the virtual size can include a tail the file does not store.
            const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva < section.VirtualAddress || rva >= section.VirtualAddress + size)
                continue;
            // For a section at address 0x2000 whose data starts at 0x600 in the file, address
            // 0x2010 is found at offset 0x610.
            const std::size_t offset = section.PointerToRawData + (rva - section.VirtualAddress);
            return offset < bytes.size() ? bytes.data() + offset : nullptr;
        }
        return nullptr;
    };
    WalkImports(nt, at, [&](const char* dll, const char* function, DWORD, std::size_t) {
        imports.push_back({dll, function});
    });
    return imports;
}

// DLL names match without regard to case, function names exactly. Every matching slot is replaced
// and the value last found is returned; 0 means that nothing was replaced.
std::uintptr_t ImportPatches::Replace(std::string_view dll, std::string_view function,
                                      std::uintptr_t replacement) {
    std::uintptr_t original = 0;
    auto* base = reinterpret_cast<unsigned char*>(module_);
    WalkLoaded(module_, [&](const char* name, const char* imported, DWORD firstThunk, std::size_t index) {
        if (!SameDll(name, dll) || function != imported)
            return;
        // FirstThunk leads to the address table, whose entries are 8 bytes each: with a table at
        // 0x3000, index 2 is the slot at 0x3010.
        auto* slot = reinterpret_cast<std::uintptr_t*>(base + firstThunk) + index;
        DWORD protection = 0;
        if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
            return;
        // The old value has to be saved before the slot is overwritten, both for the caller to
        // forward to and for the destructor to put back.
        patched_.push_back({slot, *slot});
        original = *slot;
        *slot = replacement;
        // VirtualProtect fails without somewhere to store the previous protection, so the same
        // variable serves as input and output.
        VirtualProtect(slot, sizeof *slot, protection, &protection);
    });
    return original;
}

// The records point straight into the module's address table, so the module must still be loaded
// at this point.
ImportPatches::~ImportPatches() {
    // Latest first: a slot replaced twice ends with what it held at the start.
    for (auto p = patched_.rbegin(); p != patched_.rend(); ++p) {
        DWORD protection = 0;
        // A slot that cannot be made writable is passed over, and the remaining ones are still
        // restored.
        if (!VirtualProtect(p->slot, sizeof *p->slot, PAGE_READWRITE, &protection))
            continue;
        *p->slot = p->original;
        VirtualProtect(p->slot, sizeof *p->slot, protection, &protection);
    }
}
